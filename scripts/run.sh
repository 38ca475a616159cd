#!/usr/bin/env bash
# Builds snipwell (installing what the build needs) and runs it with the
# arguments given, from the directory this was started in.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" >&2
cmake -S "$top" -B "$top/build" >&2
cmake --build "$top/build" --target snipwell -j "$(nproc)" >&2
exec "$top/build/snipwell" "$@"
