#!/usr/bin/env bash
# Drives snipwell in a real terminal with tmux: it types with send-keys and
# reads the screen with capture-pane. Each step waits until the text it needs
# is on the screen, which shows that the program printed it before it waited
# for the next answer (a program that buffered its output would hang here and
# fail by the time limit).
#
# Usage: e2e/terminal_test.sh path/to/snipwell
#
# The lines that it waits for are the program's own, byte for byte, as
# doc/program-lines.txt lists them.
set -euo pipefail

program=$(realpath "$1")
. "$(dirname "$0")/../doc/program-lines.sh"
prompt_end=$(program_line "or enter the command")
announcement_end=$(program_line "type ABORT")
aborted=$(program_line "aborted by user")
count_line=$(program_line "Bytes printed.")
question_end=$(program_line "Type YES")
done_line=$(program_line "Done.")

work=$(mktemp -d "${TMPDIR:-/tmp}/snipwell-terminal.XXXXXX")
# The tmux server's socket lies in the run's own folder, where no other run
# meets it.
socket="$work/tmux.socket"
trap 'tmux -S "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"

# 3000 bytes in lines of 79 letters: the first page ends with the 24th letter.
letters=$(for letter in {A..Z} {a..z}; do printf "%079d" 0 | tr 0 "$letter"; done)
printf '%s' "${letters:0:3000}" > a.txt
printf 'old content' > b.txt

failures=0
fail() {
  echo "FAILED: $*"
  echo "--- screen ---"
  screen
  echo "--------------"
  failures=$((failures + 1))
}

# Every case gets a session of its own on one tmux server, which lives until
# the script ends: a server killed and started again between cases could
# still be going away when the next one starts.
session=0
screen() { tmux -S "$socket" capture-pane -p -J -S - -t "case$session"; }

# Starts the program with the arguments in a fresh terminal; the shell line
# after it shows its exit code.
start() {
  session=$((session + 1))
  tmux -S "$socket" new-session -d -s "case$session" -x 120 -y 60 \
    "$(printf '%q ' "$program" "$@"); echo \"EXIT=\$?\"; sleep 60"
}

# Waits up to five seconds for the text to show on the screen.
wait_for() {
  for _ in $(seq 50); do
    screen | grep -q -F -- "$1" && return 0
    sleep 0.1
  done
  fail "did not see: $1"
  return 1
}

type_line() {
  tmux -S "$socket" send-keys -t "case$session" -l "$1"
  tmux -S "$socket" send-keys -t "case$session" Enter
}

line_of() { printf "%079d" 0 | tr 0 "$1"; }

# What the screen must not show yet: given a moment to appear, it must not.
refute() {
  sleep 0.3
  if screen | grep -q -F -- "$1"; then fail "$2"; fi
}

run_paging() {
  start
  wait_for "$prompt_end" || return
  type_line "read first 3000 bytes of a.txt"
  wait_for "$announcement_end" || return
  refute "$(line_of A)" "a page came before the first answer"
  type_line ""
  wait_for "$(line_of X)" || return
  refute "$(line_of Y)" "the second page came before its answer"
  type_line ""
  # The last line of the part: 77 bytes.
  wait_for "$(printf "%077d" 0 | tr 0 l)" || return
  type_line ""
  wait_for "${count_line/count/3000}" || return
  refute "EXIT=" "the run ended before the final wait"
  type_line ""
  wait_for "EXIT=0" || return
}

run_abort() {
  start read first 3000 bytes of a.txt
  wait_for "$announcement_end" || return
  type_line ""
  wait_for "$(line_of X)" || return
  type_line "  Abort "
  wait_for "$aborted" || return
  wait_for "${count_line/count/1896}" || return
  refute "$(line_of Y)" "a page was shown after abort"
  type_line ""
  wait_for "EXIT=0" || return
}

run_end_of_input() {
  start
  wait_for "$prompt_end" || return
  tmux -S "$socket" send-keys -t "case$session" C-d
  wait_for "EXIT=0" || return
}

run_overwrite() {
  start write first 10 bytes of a.txt to b.txt
  wait_for "$question_end" || return
  [ "$(cat b.txt)" = "old content" ] || fail "b.txt changed before the answer"
  type_line "yes"
  wait_for "$done_line" || return
  type_line ""
  wait_for "EXIT=0" || return
  [ "$(cat b.txt)" = "AAAAAAAAAA" ] || fail "b.txt does not hold the part"
}

for test in run_paging run_abort run_end_of_input run_overwrite; do
  echo "== $test"
  "$test" || true
done
[ "$failures" -eq 0 ] && echo "all terminal tests passed"
exit $((failures > 0))
