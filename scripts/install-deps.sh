#!/usr/bin/env bash
# Installs the Debian packages that snipwell needs, when they are missing.
# Nothing is installed when everything is already there.
#
# Usage: scripts/install-deps.sh [--test] [--package] [--windows] [--aarch64]
#
#   (always)    building the program: cmake and a C++ compiler
#   --test      the tests and static checks: GoogleTest, tmux, groff,
#               mandoc, clang with its fuzzing runtime, clang-tidy,
#               clang-format, cppcheck
#   --package   making and checking the Debian package: dpkg-dev, lintian
#   --windows   the Windows build: the mingw-w64 cross compiler, and wine
#               to run its tests (about 1 GB)
#   --aarch64   the 64-bit ARM Linux build: the aarch64 cross compiler, and
#               qemu-user to run its tests
#
# As root it runs apt-get, otherwise sudo apt-get. Without root and without
# sudo it prints what to install and how, and fails.
set -euo pipefail

# Each word names a package, except clang-runtime: the sanitizer and
# libFuzzer runtime of clang, whose package is named by the release
# (clang_runtime below) and counts as there when any version of it is.
needed=(cmake g++ make)
for option in "$@"; do
  case "$option" in
    --test)
      needed+=(libgtest-dev tmux groff-base mandoc clang clang-tidy
        clang-format cppcheck clang-runtime)
      ;;
    --package) needed+=(dpkg-dev lintian) ;;
    --windows) needed+=(g++-mingw-w64-x86-64 wine wine64) ;;
    --aarch64) needed+=(g++-aarch64-linux-gnu qemu-user) ;;
    *)
      echo "usage: $0 [--test] [--package] [--windows] [--aarch64]" >&2
      exit 2
      ;;
  esac
done

is_installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

is_known() {
  apt-cache show --no-all-versions "$1" >/dev/null 2>&1
}

# The sanitizer and libFuzzer runtime of clang: the package without a
# version where the release has one (Debian 12 and later), otherwise the
# one of the clang that the release installs.
clang_runtime() {
  if is_known libclang-rt-dev; then
    echo libclang-rt-dev
    return
  fi
  local version
  version=$(apt-cache depends clang 2>/dev/null |
    sed -n 's/^ *Depends: clang-\([0-9][0-9]*\)$/\1/p' | head -n 1)
  echo "libclang-rt-${version:-14}-dev"
}

clang_runtime_is_installed() {
  local package
  for package in $(dpkg-query -W -f='${Package}\n' 'libclang-rt-*dev' 2>/dev/null); do
    is_installed "$package" && return 0
  done
  return 1
}

missing=()
for package in "${needed[@]}"; do
  if [ "$package" = clang-runtime ]; then
    clang_runtime_is_installed || missing+=("$package")
  else
    is_installed "$package" || missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

# Names that depend on the package lists, once these are up to date.
resolve() {
  local i
  for i in "${!missing[@]}"; do
    [ "${missing[$i]}" = clang-runtime ] && missing[$i]=$(clang_runtime)
  done
  return 0
}

sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    resolve
    echo "snipwell needs these Debian packages, which are not installed:"
    echo "  ${missing[*]}"
    echo "Install them as root, then run this again:"
    echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}"
    exit 1
  fi
  sudo=(sudo)
fi
"${sudo[@]}" apt-get update -q
resolve
echo "Installing: ${missing[*]}"
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q \
  --no-install-recommends "${missing[@]}"
