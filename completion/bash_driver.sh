# Answers the requests of completion/completion_test.sh with bash's
# completion of snipwell, loaded by bash-completion from
# $SNIPWELL_COMPLETION_DIR/bash-completion/completions (as from
# /usr/share once installed).
#
# "list": the completion function that bash-completion registered is called
# with COMP_WORDS, COMP_CWORD, COMP_LINE and COMP_POINT set as bash sets them,
# and COMPREPLY is the answer. "word": the line is typed into an interactive
# bash in a tmux terminal, with a Tab; a key bound to a shell function then
# reports the line as readline left it, quoting included, which a call of
# the function alone cannot show (readline quotes the names after the
# function returns).
#
# Not under set -e or set -u: bash-completion's functions are not written
# for them, and every failure here is checked where it happens.

fail() {
  echo "bash driver: $*" >&2
  exit 1
}

# The completion as bash-completion loads it: from the completions folder of
# a data folder of XDG_DATA_DIRS, when a line begins with the command; the
# user's own folder of completions is one that does not exist.
completion_setup() {
  export BASH_COMPLETION_USER_DIR="$SNIPWELL_DRIVER_DIR/none"
  # shellcheck disable=SC1091
  source /usr/share/bash-completion/bash_completion
}

# Loads the completion, and sets completer to the function that it
# registered for snipwell.
load_completion() {
  __load_completion snipwell || fail "bash-completion found no completion for snipwell"
  local spec
  spec=$(complete -p snipwell) || fail "loading registered nothing for snipwell"
  [[ $spec =~ -F\ ([^ ]+) ]] || fail "snipwell's completion is no function: $spec"
  completer=${BASH_REMATCH[1]}
}

# Sets COMP_WORDS to the typed words "$@" as bash splits them: also at ":"
# and "=", which are among the characters of COMP_WORDBREAKS, outside quotes
# and not after a backslash; a run of them is a word of its own.
split_at_word_breaks() {
  local typed
  COMP_WORDS=()
  for typed; do
    if [[ $typed == *[\"\'\\]* ]]; then
      COMP_WORDS+=("$typed")
      continue
    fi
    local whole=$typed
    while [[ $typed =~ ^([^:=]*)([:=]+)(.*)$ ]]; do
      [ -n "${BASH_REMATCH[1]}" ] && COMP_WORDS+=("${BASH_REMATCH[1]}")
      COMP_WORDS+=("${BASH_REMATCH[2]}")
      typed=${BASH_REMATCH[3]}
    done
    [ -n "$typed" ] || [ -z "$whole" ] && COMP_WORDS+=("$typed")
  done
}

# The offered words for the typed words "$@", the last one being completed.
list_offered() {
  split_at_word_breaks "$@"
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMP_TYPE=9
  COMP_KEY=9
  COMPREPLY=()
  local previous=""
  [ "$COMP_CWORD" -gt 0 ] && previous=${COMP_WORDS[COMP_CWORD - 1]}
  "$completer" snipwell "${COMP_WORDS[COMP_CWORD]}" "$previous" || true
  local IFS=$'\t'
  printf '%s\n' "${COMPREPLY[*]}"
}

# The interactive bash of the "word" requests, started at the first one: its
# settings load bash-completion and bind Control-T to a function that writes
# the line to a file and empties it.
# The tmux server's socket lies in the driver's own folder, where no other
# run meets it.
socket="$SNIPWELL_DRIVER_DIR/tmux.socket"
session_started=false
start_session() {
  command -v tmux >/dev/null || fail "the word requests need tmux"
  cat >"$SNIPWELL_DRIVER_DIR/bashrc" <<EOF
PS1='$ '
export BASH_COMPLETION_USER_DIR='$SNIPWELL_DRIVER_DIR/none'
source /usr/share/bash-completion/bash_completion
report() {
  printf '%s\n' "\$READLINE_LINE" >'$SNIPWELL_DRIVER_DIR/line.new'
  mv '$SNIPWELL_DRIVER_DIR/line.new' '$SNIPWELL_DRIVER_DIR/line'
  READLINE_LINE=
  READLINE_POINT=0
}
bind -x '"\C-t": report'
EOF
  tmux -S "$socket" new-session -d -s completion -x 200 -y 50 -c "$PWD" \
    "bash --noprofile --rcfile '$SNIPWELL_DRIVER_DIR/bashrc' -i"
  trap 'tmux -S "$socket" kill-server 2>/dev/null || true' EXIT
  session_started=true
}

# The word that Tab gives in place of the last of the typed words "$@".
word_after_tab() {
  $session_started || start_session
  local line="$*" report="$SNIPWELL_DRIVER_DIR/line" prefix _
  rm -f "$report"
  tmux -S "$socket" send-keys -t completion -l "$line"
  tmux -S "$socket" send-keys -t completion Tab C-t
  for _ in $(seq 500); do
    [ -f "$report" ] && break
    sleep 0.02
  done
  [ -f "$report" ] || fail "the interactive bash reported no line for: $line"
  line=$(<"$report")
  prefix="${*:1:$#-1} "
  [[ $line == "$prefix"* ]] || fail "Tab changed more than the last word: $line"
  line=${line#"$prefix"}
  printf '%s\n' "${line% }"
}

completion_setup
load_completion
while read -r kind count; do
  words=()
  for ((i = 0; i < count; i++)); do
    IFS= read -r word
    words+=("$word")
  done
  case "$kind" in
    list) list_offered "${words[@]}" ;;
    word) word_after_tab "${words[@]}" ;;
    *) fail "unknown request: $kind" ;;
  esac
done
