# Fish completion for snipwell, loaded by fish when a command line begins
# with snipwell (installed as
# /usr/share/fish/vendor_completions.d/snipwell.fish).
#
# snipwell takes one sentence as its arguments:
#
#   read first/last N UNIT of FILENAME
#   write first/last N UNIT of FILENAME to FILENAME
#
# with N a number as __snipwell_expected reads one and UNIT one of the units
# that __snipwell_units lists, or the one word help. Tab offers the next word
# of the sentence: the verb, the direction, nothing for the amount (any
# number), the unit, "of", a file name, and for write "to" and a file name.
# A word is offered only while the words before it are those of the
# sentence; keywords count in any case, as the program lower-cases the
# letters A to Z of each. Fish itself matches the word being completed in
# any case, and quotes the file names.

# Prints the units of an amount, one a line: the unit as it is offered, a
# tab, what it means.
function __snipwell_units
    printf '%s\t%s\n' Bytes 'N bytes' KB 'N times 1000 bytes' \
        MB 'N times 1000000 bytes'
end

# Prints its arguments with the letters A to Z lower-cased and only those,
# as the program lower-cases a keyword (string lower would follow the
# locale, and in a Turkish one make "I" a dotless i).
function __snipwell_lower
    string replace --all --regex -- '[A-Z]' '\L$0' $argv
end

# Prints what the word being completed is in the sentence, given the words
# before it: verb, direction, amount, unit, of, source, to, output, or
# nothing when no word can follow.
function __snipwell_expected
    set -l expected verb direction amount unit of source to output
    # The words typed after the command, without the shell's quoting, as the
    # program lower-cases them.
    set -l typed (commandline --tokenize --cut-at-cursor --current-process)[2..]
    set typed (__snipwell_lower $typed)
    set -l verb
    set -l position 0
    for word in $typed
        set position (math $position + 1)
        switch "$expected[$position]"
            case verb
                contains -- $word read write; or return
                set verb $word
            case direction
                contains -- $word first last; or return
            case amount
                # A number as the program reads it: an optional sign, digits
                # with at most one point (at least a digit or the point), and
                # an optional exponent.
                string match --quiet --regex -- \
                    '^ *[+-]?([0-9]+\.?[0-9]*|\.[0-9]*)([eE][+-]?[0-9]*)? *$' \
                    $word; or return
            case unit
                set -l units (__snipwell_units | string replace --regex -- '\t.*' '')
                contains -- $word (__snipwell_lower $units); or return
            case of to
                test "$word" = $expected[$position]; or return
            case ''
                return
        end
    end
    set -l next $expected[(math $position + 1)]
    # A read ends with its source.
    test "$verb" = read; and contains -- "$next" to output; and return
    printf '%s\n' $next
end

# Prints the keywords that may come next, each with what it means.
function __snipwell_keywords
    switch (__snipwell_expected)
        case verb
            printf '%s\t%s\n' read 'show the part on the console, page by page' \
                write 'copy the part to a file' help 'show the help screen'
        case direction
            printf '%s\t%s\n' first 'the part at the start of the file' \
                last 'the part at the end of the file'
        case unit
            __snipwell_units
        case of
            printf '%s\t%s\n' of 'the source file follows'
        case to
            printf '%s\t%s\n' to 'the output file follows'
    end
end

# File names only where the sentence has one.
complete --command snipwell --no-files --arguments '(__snipwell_keywords)'
complete --command snipwell --force-files \
    --condition 'contains -- (__snipwell_expected) source output'
