#!/usr/bin/env bash
# Checks that a user who searches the manual page for a line that snipwell
# printed finds it: every line of doc/program-lines.txt, and every line of
# the prompt and the help screen as the program prints them, must be a whole
# line of the page rendered at 200 columns, apart from its indentation. The
# page is rendered by groff for a UTF-8 and an ASCII terminal, and by man
# when it is installed. A hyphenated word or a run of spaces that collapsed
# breaks the line and fails the check.
#
# Usage: doc/check-manual-lines.sh build/snipwell.1 doc/program-lines.txt \
#          build/snipwell
set -euo pipefail
manual=$(realpath "$1")
lines=$(realpath "$2")
program=$(realpath "$3")
work=$(mktemp -d "${TMPDIR:-/tmp}/snipwell-manual.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The lines to look for. The program runs in an empty folder with its input
# at its end: it prints the prompt and ends, or the help screen and ends.
grep -v -e '^#' -e '^$' "$lines" >"$work/expected"
(cd "$work" && "$program" </dev/null && "$program" help </dev/null) |
  tr -d '\r' | grep -v '^$' >>"$work/expected"

# Each rendering, without the indentation of its lines. grotty's -c with -b
# and -u leaves neither escape sequences nor overstriking for bold and
# italics, as man does when its output is not a terminal.
renderings=()
render() {
  local name=$1
  shift
  "$@" 2>"$work/$name.errors" | sed 's/^ *//' >"$work/$name"
  if [ -s "$work/$name.errors" ]; then
    echo "FAILED: $name reported:"
    cat "$work/$name.errors"
    exit 1
  fi
  renderings+=("$name")
}
render groff-utf8 groff -man -t -Tutf8 -rLL=200n -P-cbu "$manual"
render groff-ascii groff -man -t -Tascii -rLL=200n -P-cbu "$manual"
if command -v man >/dev/null; then
  render man env LC_ALL=C.UTF-8 MANWIDTH=200 MANPAGER=cat PAGER=cat \
    MAN_KEEP_FORMATTING= man -l "$manual"
fi

failures=0
for name in "${renderings[@]}"; do
  [ "$(grep -c . "$work/$name")" -gt 50 ] ||
    { echo "FAILED: $name rendered almost nothing"; exit 1; }
  while IFS= read -r line; do
    if ! grep -F -x -q -e "$line" "$work/$name"; then
      echo "FAILED: not a line of the page ($name): \"$line\""
      failures=$((failures + 1))
    fi
  done <"$work/expected"
  # A word broken at a line's end, with an ASCII or a Unicode hyphen.
  if grep -E -n '[[:alpha:]](-|‐)$' "$work/$name"; then
    echo "FAILED: a word is hyphenated at the end of a line ($name)"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "$(wc -l <"$work/expected") lines found in ${renderings[*]}"
