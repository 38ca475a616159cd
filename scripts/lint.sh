#!/usr/bin/env bash
# Static checks of the project's own sources: the formatting that
# .clang-format gives, clang-tidy with the checks of .clang-tidy, and
# cppcheck. Needs the compilation database of a Linux build (build/, made
# with CMAKE_EXPORT_COMPILE_COMMANDS, as scripts/test.sh does).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
database="${1:-$top/build}"

mapfile -t sources < <(git ls-files '*.cc' '*.h')
clang-format --dry-run --Werror "${sources[@]}"

# clang-tidy sees the files that this build compiles: the Windows layer is
# left to the cross build.
mapfile -t compiled < <(git ls-files '*.cc' | grep -v -e '_win32' -e '^fuzz/' -e 'win32_scratch')
# One file a process, as many at once as there are cores; only findings are
# shown.
printf '%s\n' "${compiled[@]}" |
  xargs -P "$(nproc)" -I{} sh -c \
    'out=$(clang-tidy -p "$0" --quiet "$1" 2>&1) || { echo "$out"; exit 1; }' \
    "$database" {}

cppcheck --enable=warning,performance,portability --std=c++17 --language=c++ \
  --library=googletest --inline-suppr --error-exitcode=1 --quiet \
  -I "$top" command transfer test e2e fuzz platform/*_posix.cc \
  platform/command_line_split*.cc platform/*.h
echo "lint: clean"
