#!/usr/bin/env bash
# Builds snipwell and every test (installing what they need) and runs them all.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
cmake -S "$top" -B "$top/build" -DBUILD_TESTING=ON
cmake --build "$top/build" -j "$(nproc)"
ctest --test-dir "$top/build" --output-on-failure -j "$(nproc)"
