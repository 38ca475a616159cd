#!/usr/bin/env bash
# Installs the Debian packages that building and testing snipwell needs, when
# they are missing. Nothing is installed when everything is already there.
#
# With --windows, or when CI is "true", it also installs what the Windows
# build needs: the mingw-w64 cross compiler, and wine to run its tests. With
# --aarch64, or when CI is "true", it installs what the 64-bit ARM build
# needs: the aarch64 cross compiler, and qemu-user to run its tests.
set -euo pipefail

needed=(cmake g++ make libgtest-dev tmux groff-base dpkg-dev
  clang libclang-rt-14-dev clang-tidy clang-format cppcheck)
for option in "$@"; do
  case "$option" in
    --windows) needed+=(g++-mingw-w64-x86-64 wine wine64) ;;
    --aarch64) needed+=(g++-aarch64-linux-gnu qemu-user) ;;
    *) echo "unknown option: $option" >&2 && exit 2 ;;
  esac
done
if [ "${CI:-}" = "true" ]; then
  needed+=(g++-mingw-w64-x86-64 wine wine64 g++-aarch64-linux-gnu qemu-user)
fi
missing=()
for package in "${needed[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -q
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
