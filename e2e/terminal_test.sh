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
#
# The cases of the progress line slow the program's copy down with the
# preloaded library e2e/preload_linux/slow_transfer.cc, which the setting
# SNIPWELL_E2E_SLOW_TRANSFER_LIBRARY names; without it (a statically linked
# program, which loads no library) they are skipped, saying so.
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
  start_line "$(printf '%q ' "$program" "$@"); echo \"EXIT=\$?\""
}

# Runs the shell command line in a fresh terminal.
start_line() {
  session=$((session + 1))
  tmux -S "$socket" new-session -d -s "case$session" -x 120 -y 60 \
    "$1; sleep 60"
}

# The same, with every byte that reaches the terminal kept in
# $work/pane<session>.log: the line starts only once the log is set up.
start_logged() {
  local go="$work/go$((session + 1))"
  start_line "until [ -e $(printf '%q' "$go") ]; do sleep 0.05; done; $1"
  tmux -S "$socket" pipe-pane -t "case$session" -o \
    "cat >> $(printf '%q' "$work/pane$session.log")"
  touch "$go"
}

# Waits for the text to show on the screen: up to five seconds, or as many
# tenths of a second as told.
wait_for() {
  for _ in $(seq "${2:-50}"); do
    screen | grep -q -F -- "$1" && return 0
    sleep 0.1
  done
  fail "did not see: $1"
  return 1
}

# What the terminal shows, as a person sees it: the visible lines, without
# the blanks at their ends.
visible() { tmux -S "$socket" capture-pane -p -t "case$session"; }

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

# The progress line. Each read or copy of the program waits a fifth of a
# second, which keeps its pieces at their first size, 1 MiB, so that a part
# of 16 MiB takes some three seconds, through the kernel or through memory;
# the line shows once the first second is over, and its amount reads "of
# 16.7 MB". The quick copy, which shows nothing, gives the screen that the
# slowed one must end with.
slow_library=${SNIPWELL_E2E_SLOW_TRANSFER_LIBRARY:-}
part_bytes=16777216
progress_text="of 16.7 MB"
if [ -n "$slow_library" ]; then
  head -c "$part_bytes" /dev/urandom > big.bin
  head -c "$part_bytes" big.bin > expected.bin
fi
# The command that runs the rest of the line with its copies slowed.
slowed() {
  printf 'env LD_PRELOAD=%q SNIPWELL_E2E_SLOW_CALL=read SNIPWELL_E2E_SLOW_MS=200 SNIPWELL_E2E_SLOW_MARKER=%q ASAN_OPTIONS=%q ' \
    "$slow_library" "$work/slowed$((session + 1))" \
    "${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
}
copy_to() { printf '%q ' "$program" write first "$part_bytes" Bytes of big.bin to "$1"; }
# A slowed run must have been slowed, or it proves nothing.
expect_slowed() {
  [ -e "$work/slowed$session" ] || fail "the copy was not slowed down"
}
expect_part() { cmp -s "$1" expected.bin || fail "$1 does not hold the part"; }
# The bytes that reached the terminal hold no progress line.
expect_no_line_logged() {
  if grep -a -q -F -e "$progress_text" -e "%" "$work/pane$session.log"; then
    fail "a progress line reached the terminal"
  fi
}

quick_screen=
run_progress_line() {
  start write first "$part_bytes" Bytes of big.bin to quick.bin
  wait_for "$done_line" || return
  quick_screen=$(visible)
  type_line ""
  wait_for "EXIT=0" || return
  expect_part quick.bin
  start_logged "$(slowed)$(copy_to slowed.bin); echo \"EXIT=\$?\""
  wait_for "$progress_text" 100 || return
  wait_for "$done_line" 150 || return
  expect_slowed
  [ "$(visible)" = "$quick_screen" ] ||
    fail "the screen after the slowed copy differs from the quick copy's: $quick_screen"
  grep -a -q -F "$progress_text" "$work/pane$session.log" ||
    fail "the log of the terminal misses the progress line"
  type_line ""
  wait_for "EXIT=0" || return
  expect_part slowed.bin
}

# A job in the background (of a shell with job control, "&") writes its
# messages, but no progress line, into the terminal of the foreground.
run_progress_background() {
  printf '%s\n' 'set -m' '"$@" </dev/null &' 'wait "$!"' 'echo "EXIT=$?"' \
    > background.sh
  start_logged "bash background.sh $(slowed)$(copy_to background.bin)"
  wait_for "EXIT=0" 150 || return
  expect_slowed
  expect_no_line_logged
  expect_part background.bin
}

# Standard error a pipe: nothing is written to it, and the terminal shows
# what the quick copy showed.
run_progress_error_pipe() {
  [ -n "$quick_screen" ] || { fail "no screen of the quick copy"; return; }
  start_line "$(slowed)$(copy_to piped.bin) 2>&1 >/dev/tty | cat > error.bin; echo \"EXIT=\${PIPESTATUS[0]}\""
  wait_for "$done_line" 150 || return
  expect_slowed
  [ "$(visible)" = "$quick_screen" ] ||
    fail "the screen with standard error a pipe differs from the quick copy's"
  type_line ""
  wait_for "EXIT=0" || return
  [ -e error.bin ] && [ ! -s error.bin ] ||
    fail "standard error, a pipe, got: $(od -c error.bin 2>&1 | head -5)"
  expect_part piped.bin
}

# Standard output a file while standard error is the terminal: the line is
# shown, and the output gets only the program's message.
run_progress_output_file() {
  start_line "$(slowed)$(copy_to filed.bin) > output.txt; echo \"EXIT=\$?\""
  wait_for "$progress_text" 100 || return
  type_line ""
  wait_for "EXIT=0" 150 || return
  expect_slowed
  [ "$(cat output.txt)" = "$(printf '%s\r' "$done_line")" ] ||
    fail "standard output got more than the message: $(od -c output.txt | head -5)"
  expect_part filed.bin
}

tests=(run_paging run_abort run_end_of_input run_overwrite)
if [ -n "$slow_library" ]; then
  tests+=(run_progress_line run_progress_background run_progress_error_pipe
    run_progress_output_file)
else
  echo "skipped: the cases of the progress line, as no library slows the" \
    "program's copy (SNIPWELL_E2E_SLOW_TRANSFER_LIBRARY is not set: a" \
    "statically linked program loads none)"
fi
for test in "${tests[@]}"; do
  echo "== $test"
  "$test" || true
done
[ "$failures" -eq 0 ] && echo "all terminal tests passed"
exit $((failures > 0))
