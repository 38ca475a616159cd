#!/usr/bin/env bash
# Cross-builds snipwell for 64-bit ARM Linux and runs its tests under qemu's
# user-mode emulator: the unit tests, and the end-to-end suite of the Linux
# build (build/e2e/snipwell_e2e, which must be built already) against the
# aarch64 program, as the tests e2e-qemu.*. Needs g++-aarch64-linux-gnu and
# qemu-user (scripts/install-deps.sh --aarch64). Without them it says so and
# does nothing, except under CI, where that is a failure.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-aarch64"
suite="$top/build/e2e/snipwell_e2e"

if ! command -v aarch64-linux-gnu-g++ >/dev/null ||
  ! command -v qemu-aarch64 >/dev/null; then
  echo "No aarch64 cross compiler or no qemu-aarch64: the aarch64 build is left out."
  [ "${CI:-}" = "true" ] && exit 1
  exit 0
fi
if [ ! -x "$suite" ]; then
  echo "No end-to-end suite at $suite: build the Linux build first." >&2
  exit 1
fi

cmake -S "$top" -B "$build" -DBUILD_TESTING=ON \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/aarch64-linux-gnu.cmake" \
  -DSNIPWELL_E2E_SUITE="$suite"
cmake --build "$build" -j "$(nproc)"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)"
