#!/usr/bin/env bash
# Builds snipwell and every test (installing what they need) and runs them all.
# When the mingw-w64 cross compiler and wine are installed, it then builds the
# Windows programs as well and runs their unit tests under wine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build" -DBUILD_TESTING=ON
cmake --build "$top/build" -j "$(nproc)"
ctest --test-dir "$top/build" --output-on-failure -j "$(nproc)"

if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
  ! command -v wine >/dev/null; then
  echo "No mingw-w64 compiler or no wine: the Windows build is left out."
  exit 0
fi
windows="$top/build-windows"
cmake -S "$top" -B "$windows" -DBUILD_TESTING=ON \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake"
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
