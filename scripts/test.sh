#!/usr/bin/env bash
# Builds snipwell and every test (installing what they need) and runs them
# all, stage by stage:
#
#   linux     the Linux build: unit tests, end-to-end tests, the terminal
#             test, the checks of the manual page
#   lint      clang-format, clang-tidy, cppcheck
#   sanitize  the same tests on a build with AddressSanitizer and UBSan
#   fuzz      the fuzz targets, for a bounded time
#   aarch64   the 64-bit ARM Linux build, its unit tests and the end-to-end
#             suite of the linux stage against it, under qemu-user; with
#             --aarch64 or under CI its tools are installed, otherwise the
#             stage runs when the aarch64 compiler and qemu are there
#   windows   the Windows build and its tests under wine; with --windows or
#             under CI its tools are installed, otherwise the stage runs
#             when the mingw-w64 compiler and wine are there
#   package   the Debian package, and the Windows zip with the windows stage
#
# Usage: scripts/test.sh [--windows] [--aarch64]
#
# A failed stage does not stop the later ones. The run ends with a summary of
# the stages, run or skipped and why, and a last line "N passed, M failed"
# over the tests of all stages: each ctest test, each fuzz target, the
# static checks as one test, and each check of the packages. The exit status
# is 0 only when no stage failed. The log of each stage is kept in
# build-logs/.
#
# A new stage is a function stage_NAME that records its counts with
# `record PASSED FAILED SKIPPED`, and a line `run_stage NAME` (or
# `skip_stage NAME REASON`) in the list at the end.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

deps=(--test)
[ "${CI:-}" = "true" ] && deps+=(--windows --aarch64)
for option in "$@"; do
  case "$option" in
    --windows | --aarch64) deps+=("$option") ;;
    *)
      echo "usage: $0 [--windows] [--aarch64]" >&2
      exit 2
      ;;
  esac
done
"$top/scripts/install-deps.sh" "${deps[@]}"

logs="$top/build-logs"
rm -rf "$logs"
mkdir -p "$logs"

# Adds to the counts of the stage that is running.
record() { echo "$1 $2 $3" >>"$counts"; }

# Runs ctest in a build folder and records its counts from its JUnit report.
run_ctest() {
  local build=$1 report="$logs/$2.xml" status=0
  ctest --test-dir "$build" --output-on-failure -j "$(nproc)" \
    --output-junit "$report" || status=$?
  if [ -f "$report" ]; then
    local tests failures skipped disabled
    tests=$(grep -m 1 -o 'tests="[0-9]*"' "$report" | tr -dc 0-9)
    failures=$(grep -m 1 -o 'failures="[0-9]*"' "$report" | tr -dc 0-9)
    skipped=$(grep -m 1 -o 'skipped="[0-9]*"' "$report" | tr -dc 0-9)
    disabled=$(grep -m 1 -o 'disabled="[0-9]*"' "$report" | tr -dc 0-9)
    record $((tests - failures - skipped - disabled)) "$failures" \
      $((skipped + disabled))
  fi
  return "$status"
}

stage_linux() {
  cmake -S "$top" -B "$top/build" -DBUILD_TESTING=ON \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
  cmake --build "$top/build" -j "$(nproc)"
  run_ctest "$top/build" linux
}

stage_lint() {
  "$top/scripts/lint.sh" "$top/build"
  record 1 0 0
}

stage_sanitize() {
  cmake -S "$top" -B "$top/build-sanitize" -DBUILD_TESTING=ON \
    -DSNIPWELL_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$top/build-sanitize" -j "$(nproc)"
  run_ctest "$top/build-sanitize" sanitize
}

stage_fuzz() {
  local status=0
  "$top/scripts/fuzz.sh" | tee "$logs/fuzz-targets.log" || status=$?
  record "$(grep -c 'fuzzer: .* no failure$' "$logs/fuzz-targets.log")" \
    "$(grep -c 'fuzzer FAILED' "$logs/fuzz-targets.log")" 0
  return "$status"
}

stage_aarch64() {
  # The end-to-end suite is the Linux build's, run against the aarch64
  # program through qemu as the tests e2e-qemu.*.
  local build="$top/build-aarch64"
  cmake -S "$top" -B "$build" -DBUILD_TESTING=ON \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/aarch64-linux-gnu.cmake" \
    -DSNIPWELL_E2E_SUITE="$top/build/e2e/snipwell_e2e"
  cmake --build "$build" -j "$(nproc)"
  run_ctest "$build" aarch64
}

stage_windows() {
  # Besides its own unit tests, the Windows build runs the end-to-end suite
  # of the Linux build against snipwell.exe, as the tests e2e-wine.*.
  local windows="$top/build-windows"
  cmake -S "$top" -B "$windows" -DBUILD_TESTING=ON \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
    -DSNIPWELL_E2E_SUITE="$top/build/e2e/snipwell_e2e"
  cmake --build "$windows" -j "$(nproc)"

  # The same prefix and settings as the emulator that the toolchain file
  # gives ctest. One wine server serves every test of the run: a wine
  # program then starts in well under a tenth of a second instead of more
  # than half a second. It is stopped again however the stage ends.
  . "$top/scripts/wine-environment.sh"
  wineserver -p || true # 2 when a server for this prefix is running already.
  trap 'wineserver -k || true' EXIT
  # The prefix is set up here (some seconds when it is new), and wine's
  # helper processes are started, with their output going to a log. Started
  # by the first test instead, they would hold its output pipe open for as
  # long as the server runs.
  wine wineboot.exe --init >"$windows/wineboot.log" 2>&1
  run_ctest "$windows" windows
}

stage_package() {
  local status=0 options=()
  $windows_ran || options+=(--deb-only)
  "$top/scripts/package.sh" "${options[@]}" | tee "$logs/package-checks.log" ||
    status=$?
  record "$(grep -c '^ok: ' "$logs/package-checks.log")" 0 0
  return "$status"
}

summary=()
total_passed=0
total_failed=0
any_failed=false

# Runs stage_NAME with its output on the terminal and in build-logs/NAME.log.
# A stage that fails without a failed test of its own (a build that breaks,
# a check that stops the script) counts as one failed test.
run_stage() {
  local name=$1 status=0
  counts="$logs/$name.counts"
  : >"$counts"
  printf '\n=== %s\n' "$name"
  # errexit holds inside the stage only when the stage is not the left side
  # of a || or &&: its status is taken from PIPESTATUS instead.
  set +e
  (
    set -e
    stage_"$name"
  ) 2>&1 | tee "$logs/$name.log"
  status=${PIPESTATUS[0]}
  set -e
  local passed=0 failed=0 skipped=0 p f s
  while read -r p f s; do
    passed=$((passed + p))
    failed=$((failed + f))
    skipped=$((skipped + s))
  done <"$counts"
  [ "$status" -ne 0 ] && [ "$failed" -eq 0 ] && failed=1
  local result=passed
  if [ "$status" -ne 0 ]; then
    result=FAILED
    any_failed=true
  fi
  summary+=("$(printf '%-9s %-8s %d passed, %d failed, %d skipped' \
    "$name" "$result" "$passed" "$failed" "$skipped")")
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
  return 0
}

skip_stage() {
  local name=$1 reason=$2
  printf '\n=== %s: skipped, %s\n' "$name" "$reason"
  summary+=("$(printf '%-9s %-8s %s' "$name" skipped "$reason")")
}

run_stage linux
run_stage lint
run_stage sanitize
run_stage fuzz
if ! command -v aarch64-linux-gnu-g++ >/dev/null ||
  ! command -v qemu-aarch64 >/dev/null; then
  skip_stage aarch64 "no aarch64 compiler or no qemu-user (scripts/test.sh --aarch64 installs them)"
else
  run_stage aarch64
fi
windows_ran=false
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
  ! command -v wine >/dev/null; then
  skip_stage windows "no mingw-w64 compiler or no wine (scripts/test.sh --windows installs them)"
else
  run_stage windows
  windows_ran=true
fi
run_stage package
$windows_ran ||
  summary+=("$(printf '%-9s %-8s %s' "" "" "Debian package only: the zip needs the windows stage's tools")")

printf '\n=== Summary (logs in %s)\n' "$logs"
printf '%s\n' "${summary[@]}"
echo "$total_passed passed, $total_failed failed"
! $any_failed
