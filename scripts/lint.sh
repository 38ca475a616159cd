#!/usr/bin/env bash
# Static checks of the project's own sources: the formatting that
# .clang-format gives, clang-tidy with the checks of .clang-tidy, and
# cppcheck. Needs the compilation database of a Linux build (build/, made
# with CMAKE_EXPORT_COMPILE_COMMANDS, as scripts/test.sh does).
#
# Usage: scripts/lint.sh [build folder...]
#
# The files that clang-tidy and cppcheck check are those that the builds
# compile (build/ when none is named), as their databases list them: the
# build of POSIX alone (build-posix/) adds the platform files that the Linux
# build leaves out, and a file that two builds compile is checked by
# clang-tidy once, with the first one's flags. The fuzz targets, which only
# the fuzzing build compiles, are added to cppcheck's. clang-format checks every
# C++ file of the tree: those that git knows, or in a tree without git (a
# release tarball) those found in the source folders. An empty list is a
# failure, never a clean result.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=("$top/build")

fail() {
  echo "lint: $*" >&2
  exit 1
}

# A tree is a git checkout when it is the top of one: a release tarball
# unpacked inside another repository is not.
if [ "$(git -C "$top" rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
  mapfile -t sources < <(git ls-files '*.cc' '*.h')
else
  mapfile -t sources < <(find command transfer platform test e2e fuzz bench \
    -name '*.cc' -o -name '*.h' 2>/dev/null | sort)
fi
[ ${#sources[@]} -gt 0 ] || fail "no C++ source found to check"
clang-format --dry-run --Werror "${sources[@]}"

cppcheck_options=(--enable=warning,performance,portability --std=c++17
  --language=c++ --library=googletest --inline-suppr --error-exitcode=1
  --quiet -j "$(nproc)")
declare -A checked=()
for folder in "${builds[@]}"; do
  build=$(cd "$folder" && pwd)
  database="$build/compile_commands.json"
  [ -f "$database" ] ||
    fail "no $database: configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON"
  # The project's own files of the database: not those of a build folder.
  mapfile -t compiled < <(grep -o '"file": *"[^"]*"' "$database" |
    sed 's/^"file": *"\(.*\)"$/\1/' | grep "^$top/" | grep -v "^$top/build" |
    sort -u)
  [ ${#compiled[@]} -gt 0 ] || fail "$database lists no file of the project"
  unchecked=()
  for file in "${compiled[@]}"; do
    [ -n "${checked[$file]:-}" ] && continue
    checked[$file]=1
    unchecked+=("$file")
  done
  # One file a process, as many at once as there are cores; only findings
  # are shown.
  printf '%s\n' "${unchecked[@]}" |
    xargs -r -P "$(nproc)" -I{} sh -c \
      'out=$(clang-tidy -p "$0" --quiet "$1" 2>&1) || { echo "$out"; exit 1; }' \
      "$build" {}
  cppcheck "${cppcheck_options[@]}" --project="$database"
done
cppcheck "${cppcheck_options[@]}" -I "$top" fuzz
echo "lint: clean (${#sources[@]} files formatted, ${#checked[@]} files checked)"
