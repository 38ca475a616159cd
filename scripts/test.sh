#!/usr/bin/env bash
# Builds snipwell and every test (installing what they need) and runs them
# all, stage by stage, each with the presets of CMakePresets.json:
#
#   linux         the Linux build: unit tests, end-to-end tests, the terminal
#                 test, the checks of the manual page, the completions of
#                 bash, zsh and fish
#   posix         the build of the platform files of POSIX alone, on Linux
#                 (the preset posix): its unit tests and end-to-end tests,
#                 the cases of what Linux alone does skipped with the reason
#   lint          clang-format, clang-tidy, cppcheck, over the files of both
#                 builds
#   sanitize      the same tests on a build with AddressSanitizer and UBSan
#   static        the end-to-end and terminal tests against the statically
#                 linked program of the tarballs and RPM packages
#   fuzz          the fuzz targets, for a bounded time
#   TARGET        each target of the table in scripts/targets.sh, in its
#                 order, with its unit tests and the end-to-end suite of the
#                 linux stage against its program:
#                 - a Linux one under qemu-user (e2e-qemu.*), or i386 on
#                   this machine's kernel, through its dynamic loader;
#                 - a Windows one under wine (e2e-wine.*); each test that
#                   fails is run a second time, as wine itself sometimes
#                   fails to start a program or crashes one as it ends, and
#                   the summary names every test that needed it
#   package       the Debian package, the tarball and the RPM package of
#                 every Linux target that ran, and the zip and the installer
#                 of each Windows target that ran
#
# Usage: scripts/test.sh [--TARGET...] [--all]
#
# A target's stage runs when its option is given (or --all), which installs
# its packages, and under CI for the targets that the table marks "ci";
# otherwise the stage of such a target runs when its packages are installed.
# Those marked "asked", which add nothing that the others do not cover, run
# only when asked for. Every test has a time limit (the test presets), so
# that a hang fails its test instead of holding the run.
#
# A failed stage does not stop the later ones. The run ends with a summary of
# the stages, run or skipped and why, with their counts and times, and a last
# line "N passed, M failed" over the tests of all stages: each ctest test,
# each fuzz target, the static checks as one test, and each check of the
# packages. The exit status is 0 only when no stage failed. The log of each
# stage is kept in build-logs/. The running of stages is scripts/stage-runner.sh.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

. "$top/scripts/targets.sh"

usage() {
  echo "usage: $0$(printf ' [--%s]' "${targets[@]}") [--all]" >&2
  exit 2
}

declare -A asked=()
for option in "$@"; do
  case "$option" in
    --all) for target in "${targets[@]}"; do asked[$target]=1; done ;;
    --*) [ -n "${target_system[${option#--}]:-}" ] || usage; asked[${option#--}]=1 ;;
    *) usage ;;
  esac
done
if [ "${CI:-}" = "true" ]; then
  for target in "${targets[@]}"; do
    if [ "${target_when[$target]}" = ci ]; then asked[$target]=1; fi
  done
fi
deps=(--test)
for target in "${!asked[@]}"; do deps+=("--$target"); done
"$top/scripts/install-deps.sh" "${deps[@]}"

logs="$top/build-logs"
rm -rf "$logs"
mkdir -p "$logs"
. "$top/scripts/stage-runner.sh"

# Configures and builds a preset.
build_preset() {
  cmake --preset "$1"
  cmake --build --preset "$1" -j "$(nproc)"
}

# Configures and builds a preset, then runs its tests.
build_and_test() {
  build_preset "$1"
  run_ctest "$1" --preset "$1"
}

stage_lint() {
  "$top/scripts/lint.sh" "$top/build" "$top/build-posix"
  record 1 0 0
}

stage_fuzz() {
  local status=0
  "$top/scripts/fuzz.sh" | tee "$logs/fuzz-targets.log" || status=$?
  record "$(grep -c 'fuzzer: .* no failure$' "$logs/fuzz-targets.log")" \
    "$(grep -c 'fuzzer FAILED' "$logs/fuzz-targets.log")" 0
  return "$status"
}

# The stage of a target of scripts/targets.sh, by its system. A Linux
# target's tests run under the emulator of its toolchain file. A Windows
# target's run under wine, with the prefix and settings that the toolchain
# file gives ctest and one wine server for every test of the stage, stopped
# again however the stage ends; a test that fails is run once more, as wine
# itself sometimes fails to start a program or crashes one as it ends. Each
# cross build builds first the end-to-end suite of build/ that it runs.
stage_linux_target() { build_and_test "$1"; }

stage_windows_target() {
  build_preset "$1"
  . "$top/scripts/wine-environment.sh" "$top/build-$1"
  trap 'wineserver -k || true' EXIT
  boot_wine_prefix
  run_ctest "$1" --preset "$1" || rerun_failed "$1" --preset "$1"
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
  local target=$1 package
  if [ "${target_when[$target]}" = asked ] && [ -z "${asked[$target]:-}" ]; then
    echo "runs only when asked for (scripts/test.sh --$target)"
    return
  fi
  package=$(missing_package "$target")
  [ -z "$package" ] ||
    echo "no $package (scripts/test.sh --$target installs the tools)"
}

run_stage linux build_and_test default
run_stage posix build_and_test posix
run_stage lint stage_lint
run_stage sanitize build_and_test sanitize
run_stage static build_and_test static
run_stage fuzz stage_fuzz
packaged=(--linux)
for target in "${targets[@]}"; do
  reason=$(target_reason "$target")
  if [ -n "$reason" ]; then
    skip_stage "$target" "$reason"
    continue
  fi
  run_stage "$target" "stage_${target_system[$target]}_target" "$target"
  packaged+=("--$target")
done
run_stage package stage_package

print_summary
