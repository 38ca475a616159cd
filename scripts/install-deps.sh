#!/usr/bin/env bash
# Installs the Debian packages that snipwell needs, when they are missing.
# Nothing is installed when everything is already there.
#
# Usage: scripts/install-deps.sh [--test] [--package] [--windows]
#          [--windows-i686] [--aarch64] [--i386] [--armhf] [--s390x]
#          [--ppc64el] [--riscv64]
#
#   (always)        building the program: cmake and a C++ compiler
#   --test          the tests and static checks: GoogleTest, tmux, groff,
#                   mandoc, clang with its fuzzing runtime, clang-tidy,
#                   clang-format, cppcheck, and the tools that make the ext4,
#                   XFS and btrfs file systems of the end-to-end tests
#   --package       making and checking the Debian package: dpkg-dev, lintian
#   --windows       the 64-bit Windows build: the mingw-w64 x86-64 cross
#                   compiler, and wine to run its tests (about 1 GB)
#   --windows-i686  the 32-bit Windows build: the mingw-w64 i686 cross
#                   compiler, and the 32-bit wine to run its tests; this adds
#                   the i386 architecture to dpkg
#   --aarch64 --armhf --s390x --ppc64el --riscv64
#                   the Linux build for that Debian architecture: its cross
#                   compiler, and qemu-user to run its tests (s390x also needs
#                   the locale sources, to make a big-endian C.UTF-8)
#   --i386          the 32-bit x86 Linux build: its cross compiler; the tests
#                   run on this machine's own kernel
#
# As root it runs apt-get, otherwise sudo apt-get. Without root and without
# sudo it prints what to install and how, and fails.
set -euo pipefail

usage() {
  echo "usage: $0 [--test] [--package] [--windows] [--windows-i686]" \
    "[--aarch64] [--i386] [--armhf] [--s390x] [--ppc64el] [--riscv64]" >&2
  exit 2
}

# A word "clang-runtime" stands for the sanitizer runtime of clang, whose
# package name depends on the release (see clang_runtime below). A word
# "name:i386" is a package of the i386 architecture, which dpkg must know
# before the package lists can name it.
needed=(cmake g++ make)
for option in "$@"; do
  case "$option" in
    --test)
      needed+=(libgtest-dev tmux groff-base mandoc clang clang-tidy
        clang-format cppcheck clang-runtime e2fsprogs xfsprogs
        btrfs-progs)
      ;;
    --package) needed+=(dpkg-dev lintian) ;;
    --windows) needed+=(g++-mingw-w64-x86-64 wine wine64) ;;
    --windows-i686) needed+=(g++-mingw-w64-i686 wine wine32:i386) ;;
    --aarch64) needed+=(g++-aarch64-linux-gnu qemu-user) ;;
    --i386) needed+=(g++-i686-linux-gnu) ;;
    --armhf) needed+=(g++-arm-linux-gnueabihf qemu-user) ;;
    --s390x) needed+=(g++-s390x-linux-gnu qemu-user locales) ;;
    --ppc64el) needed+=(g++-powerpc64le-linux-gnu qemu-user) ;;
    --riscv64) needed+=(g++-riscv64-linux-gnu qemu-user) ;;
    *) usage ;;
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
    case " ${missing[*]}" in
      *:i386*) echo "  dpkg --add-architecture i386" ;;
    esac
    echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}"
    exit 1
  fi
  sudo=(sudo)
fi
# A package of another architecture needs that architecture in dpkg first.
for package in "${missing[@]}"; do
  case "$package" in
    *:i386)
      dpkg --print-foreign-architectures | grep -qx i386 ||
        "${sudo[@]}" dpkg --add-architecture i386
      ;;
  esac
done
"${sudo[@]}" apt-get update -q
resolve
echo "Installing: ${missing[*]}"
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q \
  --no-install-recommends "${missing[@]}"
