#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, in the fuzz preset of
# CMakePresets.json (build-fuzz/), and runs each of them, all at once, for a
# bounded time: SNIPWELL_FUZZ_SECONDS (60 by default under CI, 10
# otherwise). The targets are those that the build lists in
# build-fuzz/fuzz/fuzzers.txt (fuzz/CMakeLists.txt), each starting from its
# seed corpus in fuzz/corpus/. A crash or a failed check fails the run and
# leaves the input in the log.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-fuzz"
default_seconds=10
[ "${CI:-}" = "true" ] && default_seconds=60
seconds="${SNIPWELL_FUZZ_SECONDS:-$default_seconds}"

cd "$top"
cmake --preset fuzz >/dev/null
# The names of the fuzz targets, one a line; fuzz/CMakeLists.txt says what
# a name stands for.
mapfile -t fuzzers <"$build/fuzz/fuzzers.txt"
[ ${#fuzzers[@]} -gt 0 ] || {
  echo "fuzz: $build/fuzz/fuzzers.txt lists no fuzz target" >&2
  exit 1
}
cmake --build --preset fuzz -j "$(nproc)" --target "${fuzzers[@]/%/_fuzzer}"

run_target() {
  local target=$1 work="$build/run-$1"
  rm -rf "$work" && mkdir -p "$work/corpus"
  cp "$top/fuzz/corpus/$target/"* "$work/corpus/"
  if ! (cd "$work" && "$build/fuzz/${target}_fuzzer" -max_total_time="$seconds" \
    -max_len=4096 -print_final_stats=1 corpus >"$work/log" 2>&1); then
    echo "=== $target fuzzer FAILED; its log:"
    cat "$work/log"
    for input in "$work"/crash-* "$work"/leak-* "$work"/timeout-*; do
      [ -e "$input" ] || continue
      echo "=== input $input:"
      od -A d -c "$input" | head -n 40
    done
    return 1
  fi
  echo "$target fuzzer: $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/log" | grep -o '[0-9]*$') runs, no failure"
}

failed=0
pids=()
for target in "${fuzzers[@]}"; do
  run_target "$target" & pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
exit "$failed"
