#!/usr/bin/env bash
# Builds snipwell, installing only what building it needs (cmake and a C++
# compiler), and runs it with the arguments given, from the directory this
# was started in. The build is build-run/, without the tests.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" >&2
cmake -S "$top" -B "$top/build-run" -DBUILD_TESTING=OFF >&2
cmake --build "$top/build-run" --target snipwell -j "$(nproc)" >&2
exec "$top/build-run/snipwell" "$@"
