#!/usr/bin/env bash
# Builds snipwell and every test (installing what they need) and runs them
# all, in this order:
#
#   1. the Linux build: unit tests, end-to-end tests, the terminal test;
#   2. static checks: clang-format, clang-tidy, cppcheck;
#   3. the same tests on a build with AddressSanitizer and UBSan;
#   4. the fuzz targets, for a bounded time;
#   5. when the aarch64 cross compiler and qemu-user are installed (always
#      under CI), the 64-bit ARM build and its tests under qemu;
#   6. when the mingw-w64 cross compiler and wine are installed (always under
#      CI), the Windows build and its tests under wine;
#   7. the packages: the Debian package, and the Windows zip with step 6.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
step() { printf '\n=== %s\n' "$*"; }
"$top/scripts/install-deps.sh"

step "Linux build and tests"
cmake -S "$top" -B "$top/build" -DBUILD_TESTING=ON \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
cmake --build "$top/build" -j "$(nproc)"
ctest --test-dir "$top/build" --output-on-failure -j "$(nproc)"

step "Static checks"
"$top/scripts/lint.sh" "$top/build"

step "Tests with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$top" -B "$top/build-sanitize" -DBUILD_TESTING=ON \
  -DSNIPWELL_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$top/build-sanitize" -j "$(nproc)"
ctest --test-dir "$top/build-sanitize" --output-on-failure -j "$(nproc)"

step "Fuzzing"
"$top/scripts/fuzz.sh"

step "aarch64 Linux build and tests under qemu"
"$top/scripts/test-aarch64.sh"

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
  ! command -v wine >/dev/null; then
  echo "No mingw-w64 compiler or no wine: the Windows build is left out."
  step "Debian package"
  "$top/scripts/package.sh" --deb-only
  exit 0
fi

step "Windows build and tests under wine"
# Besides its own unit tests, the Windows build runs the end-to-end suite of
# the Linux build against snipwell.exe, as the tests e2e-wine.*.
windows="$top/build-windows"
cmake -S "$top" -B "$windows" -DBUILD_TESTING=ON \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
  -DSNIPWELL_E2E_SUITE="$top/build/e2e/snipwell_e2e"
cmake --build "$windows" -j "$(nproc)"

# The same prefix and settings as the emulator that the toolchain file gives
# ctest. One wine server serves every test of the run: a wine program then
# starts in well under a tenth of a second instead of more than half a
# second. It is stopped again however the run ends.
export WINEPREFIX="$windows/wineprefix" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
wineserver -p || true  # 2 when a server for this prefix is running already.
trap 'wineserver -k || true' EXIT
# The prefix is set up here (some seconds when it is new), and wine's helper
# processes are started, with their output going to a log. Started by the
# first test instead, they would hold its output pipe open for as long as the
# server runs.
wine wineboot.exe --init >"$windows/wineboot.log" 2>&1
ctest --test-dir "$windows" --output-on-failure -j "$(nproc)"

step "Packages"
"$top/scripts/package.sh"
