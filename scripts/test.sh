#!/usr/bin/env bash
# Builds snipwell and every test (installing what they need) and runs them
# all, stage by stage, each with the presets of CMakePresets.json:
#
#   linux         the Linux build: unit tests, end-to-end tests, the terminal
#                 test, the checks of the manual page
#   lint          clang-format, clang-tidy, cppcheck
#   sanitize      the same tests on a build with AddressSanitizer and UBSan
#   fuzz          the fuzz targets, for a bounded time
#   aarch64 i386 armhf s390x ppc64el riscv64
#                 the Linux build for that Debian architecture, its unit tests
#                 and the end-to-end suite of the linux stage against it
#                 (e2e-qemu.*), under qemu-user (i386: on this machine's
#                 kernel, through the i386 dynamic loader)
#   windows windows-i686
#                 the 64-bit and the 32-bit Windows build, their unit tests
#                 and the end-to-end suite (e2e-wine.*) under wine; each
#                 test that fails is run a second time, as wine itself
#                 sometimes fails to start a program or crashes one as it
#                 ends, and the summary names every test that needed it
#   package       the Debian package of every Linux target that ran, and the
#                 Windows zips of the Windows targets that ran
#
# Usage: scripts/test.sh [--TARGET...] [--all]
#
# A target's stage runs when its option is given (or --all), which installs
# its tools, and under CI for aarch64, i386, armhf, s390x, windows and
# windows-i686; otherwise the stage of aarch64, i386, armhf, s390x, windows
# and windows-i686 runs when its tools are installed. ppc64el and riscv64 add
# nothing that the other 64-bit targets do not cover, and run only when asked
# for. Every test has a time limit (the test presets), so that a hang fails
# its test instead of holding the run.
#
# A failed stage does not stop the later ones. The run ends with a summary of
# the stages, run or skipped and why, with their counts and times, and a last
# line "N passed, M failed" over the tests of all stages: each ctest test,
# each fuzz target, the static checks as one test, and each check of the
# packages. The exit status is 0 only when no stage failed. The log of each
# stage is kept in build-logs/. The running of stages is scripts/stage-runner.sh.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

# Every target, named as its stage and as the option of
# scripts/install-deps.sh that installs its tools, with the programs that its
# stage needs (the 32-bit Windows one needs wine32's loader).
linux_targets=(aarch64 i386 armhf s390x ppc64el riscv64)
windows_targets=(windows windows-i686)
declare -A needs=(
  [aarch64]="aarch64-linux-gnu-g++ qemu-aarch64"
  [i386]="i686-linux-gnu-g++"
  [armhf]="arm-linux-gnueabihf-g++ qemu-arm"
  [s390x]="s390x-linux-gnu-g++ qemu-s390x localedef"
  [ppc64el]="powerpc64le-linux-gnu-g++ qemu-ppc64le"
  [riscv64]="riscv64-linux-gnu-g++ qemu-riscv64"
  [windows]="x86_64-w64-mingw32-g++-posix wine"
  [windows-i686]="i686-w64-mingw32-g++-posix wine /usr/lib/wine/wine"
)
ci_targets=(aarch64 i386 armhf s390x windows windows-i686)
asked_only=(ppc64el riscv64)

usage() {
  echo "usage: $0 [--aarch64] [--i386] [--armhf] [--s390x] [--ppc64el]" \
    "[--riscv64] [--windows] [--windows-i686] [--all]" >&2
  exit 2
}

declare -A asked=()
for option in "$@"; do
  case "$option" in
    --all) for target in "${linux_targets[@]}" "${windows_targets[@]}"; do asked[$target]=1; done ;;
    --*) [ -n "${needs[${option#--}]:-}" ] || usage; asked[${option#--}]=1 ;;
    *) usage ;;
  esac
done
if [ "${CI:-}" = "true" ]; then
  for target in "${ci_targets[@]}"; do asked[$target]=1; done
fi
deps=(--test)
for target in "${!asked[@]}"; do deps+=("--$target"); done
"$top/scripts/install-deps.sh" "${deps[@]}"

logs="$top/build-logs"
rm -rf "$logs"
mkdir -p "$logs"
. "$top/scripts/stage-runner.sh"

# Configures and builds a preset, then runs its tests.
build_and_test() {
  cmake --preset "$1"
  cmake --build --preset "$1" -j "$(nproc)"
  run_ctest "$1" --preset "$1"
}

stage_linux() { build_and_test default; }

stage_lint() {
  "$top/scripts/lint.sh" "$top/build"
  record 1 0 0
}

stage_sanitize() { build_and_test sanitize; }

stage_fuzz() {
  local status=0
  "$top/scripts/fuzz.sh" | tee "$logs/fuzz-targets.log" || status=$?
  record "$(grep -c 'fuzzer: .* no failure$' "$logs/fuzz-targets.log")" \
    "$(grep -c 'fuzzer FAILED' "$logs/fuzz-targets.log")" 0
  return "$status"
}

# The end-to-end suite that a cross build runs against its program is the
# Linux build's, built here again should its sources have changed since (a
# cross build refuses a suite older than its sources).
build_suite() {
  cmake --build --preset default -j "$(nproc)" --target snipwell_e2e
}

stage_linux_target() {
  build_suite
  build_and_test "$1"
}

stage_windows_target() {
  build_suite
  cmake --preset "$1"
  cmake --build --preset "$1" -j "$(nproc)"
  # The same prefix and settings as the emulator that the toolchain file
  # gives ctest, and one wine server for every test of the run, stopped
  # again however the stage ends.
  . "$top/scripts/wine-environment.sh" "$top/build-$1"
  trap 'wineserver -k || true' EXIT
  boot_wine_prefix
  run_ctest "$1" --preset "$1"
}

stage_package() {
  local status=0
  "$top/scripts/package.sh" "${packaged[@]}" | tee "$logs/package-checks.log" ||
    status=$?
  record "$(grep -c '^ok: ' "$logs/package-checks.log")" 0 0
  return "$status"
}

# Whether the stage of a target runs, or why not.
target_reason() {
  local target=$1 program
  if [[ " ${asked_only[*]} " == *" $target "* ]] && [ -z "${asked[$target]:-}" ]; then
    echo "runs only when asked for (scripts/test.sh --$target)"
    return
  fi
  for program in ${needs[$target]}; do
    command -v "$program" >/dev/null && continue
    echo "no $program (scripts/test.sh --$target installs the tools)"
    return
  done
}

run_stage linux stage_linux
run_stage lint stage_lint
run_stage sanitize stage_sanitize
run_stage fuzz stage_fuzz
packaged=(--linux)
for target in "${linux_targets[@]}" "${windows_targets[@]}"; do
  reason=$(target_reason "$target")
  if [ -n "$reason" ]; then
    skip_stage "$target" "$reason"
    continue
  fi
  case "$target" in
    windows*) run_stage "$target" stage_windows_target "$target" ;;
    *) run_stage "$target" stage_linux_target "$target" ;;
  esac
  packaged+=("--$target")
done
run_stage package stage_package

print_summary
