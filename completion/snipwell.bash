# Bash completion for snipwell, loaded by bash-completion when a command line
# begins with snipwell (installed as
# /usr/share/bash-completion/completions/snipwell).
#
# snipwell takes one sentence as its arguments:
#
#   read first/last N UNIT of FILENAME
#   write first/last N UNIT of FILENAME to FILENAME
#
# with N a number as _snipwell_expected reads one and UNIT one of the units
# that _snipwell lists, or the one word help. Tab offers the next word of the
# sentence: the verb, the direction, nothing for the amount (any number), the
# unit, "of", a file name, and for write "to" and a file name. A word is offered only while the
# words before it are those of the sentence; keywords count in any case, as
# the program lower-cases the letters A to Z of each. File names come from
# bash-completion's _filedir, which leaves their quoting to readline.

# Sets REPLY to $1 with the letters A to Z lower-cased and every other byte
# unchanged, as the program lower-cases a keyword (${1,,} would follow the
# locale, and in a Turkish one make "I" a dotless i).
_snipwell_lower()
{
    local upper=ABCDEFGHIJKLMNOPQRSTUVWXYZ lower=abcdefghijklmnopqrstuvwxyz i
    REPLY=$1
    for ((i = 0; i < 26; i++)); do
        REPLY=${REPLY//"${upper:i:1}"/"${lower:i:1}"}
    done
}

# Succeeds when the word $1 is one of the keywords that follow it, in any
# case.
_snipwell_is_keyword()
{
    local REPLY typed keyword
    _snipwell_lower "$1"
    typed=$REPLY
    shift
    for keyword; do
        _snipwell_lower "$keyword"
        [[ $REPLY == "$typed" ]] && return
    done
    return 1
}

# Sets REPLY to what the word at position $1 of the sentence is, given the
# words before it in words[1..$1-1] and the units in units: verb, direction,
# amount, unit, of, source, to, output, or nothing when no word can follow.
_snipwell_expected()
{
    local position=$1 i word verb=""
    local expected=(verb direction amount unit of source to output)
    for ((i = 1; i < position; i++)); do
        # Quotes and backslashes in a keyword or a number are the shell's,
        # not the program's.
        word=${words[i]//[\"\'\\]/}
        _snipwell_lower "$word"
        case ${expected[i - 1]} in
            verb) [[ $REPLY == @(read|write) ]] && verb=$REPLY ;;
            direction) [[ $REPLY == @(first|last) ]] ;;
            # A number as the program reads it: an optional sign, digits
            # with at most one point (at least a digit or the point), and an
            # optional exponent.
            amount) [[ $word =~ ^\ *[+-]?([0-9]+\.?[0-9]*|\.[0-9]*)([eE][+-]?[0-9]*)?\ *$ ]] ;;
            unit) _snipwell_is_keyword "$word" "${units[@]}" ;;
            of | to) [[ $REPLY == "${expected[i - 1]}" ]] ;;
            source | output) true ;;
        esac || { REPLY=""; return; }
    done
    REPLY=${expected[position - 1]-}
    # A read ends with its source.
    [[ $verb == read && $REPLY == @(to|output) ]] && REPLY=""
    return 0
}

# Adds to COMPREPLY each keyword that begins with the word being completed,
# in any case.
_snipwell_keywords()
{
    local keyword typed
    _snipwell_lower "$cur"
    typed=$REPLY
    for keyword; do
        _snipwell_lower "$keyword"
        [[ $REPLY == "$typed"* ]] && COMPREPLY+=("$keyword")
    done
}

_snipwell()
{
    local cur prev words cword
    # The units of an amount, offered as they are written here.
    local units=(Bytes KB MB)
    # ":" and "=" break words for readline, not for the program: a file
    # name that holds one stays one word here.
    _init_completion -n := || return

    _snipwell_expected "$cword"
    case $REPLY in
        verb) _snipwell_keywords read write help ;;
        direction) _snipwell_keywords first last ;;
        unit) _snipwell_keywords "${units[@]}" ;;
        of | to) _snipwell_keywords "$REPLY" ;;
        source | output)
            _filedir
            # Readline replaces only the part of the word after its last
            # ":" or "=", where these break words (COMP_WORDBREAKS).
            local broken=${COMP_WORDBREAKS//[^:=]/} i
            if [[ -n $broken && $cur == *["$broken"]* ]]; then
                local before=${cur%"${cur##*["$broken"]}"}
                for i in "${!COMPREPLY[@]}"; do
                    COMPREPLY[i]=${COMPREPLY[i]#"$before"}
                done
            fi
            ;;
    esac
} &&
    complete -F _snipwell snipwell

# ex: filetype=sh
