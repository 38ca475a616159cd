# The lines of doc/program-lines.txt for the scripts that look for a line of
# the program (e2e/terminal_test.sh, bench/bench.sh, the packagers of
# scripts/package/), to be sourced: they take each line from the list, as the
# check of the manual page and the unit tests do, and write none out a second
# time.
#
#   program_line KEY   prints the line of the list that holds KEY, and fails
#                      unless exactly one does. A word of the list that
#                      stands for a text of the program (count, file, ...)
#                      is in it as in the list; the caller puts the text in
#                      its place.

program_lines_file="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/program-lines.txt"

program_line() {
  local found
  found=$(grep -v -e '^#' -e '^$' "$program_lines_file" | grep -F -e "$1") || true
  if [ -z "$found" ] || [ "$(printf '%s\n' "$found" | wc -l)" -ne 1 ]; then
    echo "not one line of $program_lines_file holds \"$1\"" >&2
    return 1
  fi
  printf '%s\n' "$found"
}
