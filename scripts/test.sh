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
#   private-clone the cases that run the program as an unprivileged user
#                 (the CTest label unprivileged) once more, for the linux
#                 stage and each target that ran, from a clone of the tree
#                 in a new folder of mode 0700 (mktemp -d), which that user
#                 cannot enter: only what those cases run is built there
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

# The cases of the unprivileged user from a clone of the tree, with the
# tree's changes since its last commit, in a folder that only root may
# enter, as a folder of mktemp -d or root's home is: the user must get what
# its runs read (the program, the preload libraries, the locales, the wine
# prefix) copied, and none of the cases may skip, as they run as root. Each
# build of the clone makes only what its suite's runs need (the target
# snipwell_e2e_run). A new wine prefix saves its registry, which the user's
# prefix is made from, once its server ends, so the server is stopped after
# the prefix is set up.
stage_private_clone() {
  local folder clone preset status=0
  folder=$(mktemp -d)
  # shellcheck disable=SC2064 # The folder is named now, as it is local.
  trap "rm -rf $(printf %q "$folder")" EXIT
  clone="$folder/snipwell"
  git clone --quiet --no-checkout "$top" "$clone"
  git -C "$clone" checkout --quiet "$(git -C "$top" rev-parse HEAD)"
  git -C "$top" diff --binary HEAD | git -C "$clone" apply --allow-empty
  git -C "$top" ls-files -z --others --exclude-standard |
    (cd "$top" && xargs -0 -r cp -a --parents -t "$clone")
  cd "$clone"
  for preset in "$@"; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --target snipwell_e2e_run -j "$(nproc)"
    if [ "${target_system[$preset]:-}" = windows ]; then
      (private_clone_wine_ctest "$clone" "$preset") || status=1
    else
      run_ctest "private-clone-$preset" --preset "$preset" -L unprivileged ||
        status=1
    fi
    none_skipped "$preset" "$logs/private-clone-$preset.xml" || status=1
  done
  return "$status"
}

# The unprivileged cases of a Windows build of the clone, under the wine
# server of its new prefix, stopped however they end.
private_clone_wine_ctest() {
  . "$1/scripts/wine-environment.sh" "$1/build-$2"
  trap 'wineserver -k || true' EXIT
  boot_wine_prefix || return 1
  wineserver -k || true
  wineserver -w
  run_ctest "private-clone-$2" --preset "$2" -L unprivileged ||
    rerun_failed "private-clone-$2" --preset "$2" -L unprivileged
}

# Fails, saying so, when the JUnit report of a preset's cases of the
# unprivileged user tells that some of them skipped, or is missing.
none_skipped() {
  local skipped
  if [ ! -f "$2" ]; then
    echo "$1: no report of the unprivileged user's cases"
    return 1
  fi
  read -r _ _ skipped < <(junit_counts "$2")
  [ "$skipped" -eq 0 ] && return 0
  echo "$1: $skipped of the unprivileged user's cases skipped, as root"
  return 1
}

# Why the stage of the clone in a closed folder does not run, if it does not.
private_clone_reason() {
  if [ "$(id -u)" -ne 0 ]; then
    echo "needs root, as the cases of the unprivileged user do"
  elif ! git -C "$top" rev-parse --verify --quiet HEAD >/dev/null 2>&1; then
    echo "the tree is no git checkout with a commit, to clone"
  fi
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
cloned=(default)
for target in "${targets[@]}"; do
  reason=$(target_reason "$target")
  if [ -n "$reason" ]; then
    skip_stage "$target" "$reason"
    continue
  fi
  run_stage "$target" "stage_${target_system[$target]}_target" "$target"
  packaged+=("--$target")
  cloned+=("$target")
done
reason=$(private_clone_reason)
if [ -n "$reason" ]; then
  skip_stage private-clone "$reason"
else
  run_stage private-clone stage_private_clone "${cloned[@]}"
fi
run_stage package stage_package

print_summary
