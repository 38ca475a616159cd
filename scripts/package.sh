#!/usr/bin/env bash
# Builds the two packages of snipwell and tests each of them:
#
#   build/snipwell_<version>_amd64.deb          Debian package (cpack -G DEB)
#   build-windows/snipwell-<version>-Windows.zip snipwell.exe, README, licence
#
# The Debian package is unpacked into a throw-away root and the program
# installed there is run; the zip is unpacked and its snipwell.exe is run
# under wine. Installs what it needs (the mingw-w64 compiler and wine
# included) when it is missing. With --deb-only it makes and tests only the
# Debian package.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
deb_only=false
[ "${1:-}" = "--deb-only" ] && deb_only=true
if $deb_only; then
  "$top/scripts/install-deps.sh"
else
  "$top/scripts/install-deps.sh" --windows
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/snipwell-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

help_start=$(printf '\r\n\r\nHelp of Zandrel Snipwell\r\n')
# Fails unless the output of a run begins with the help screen.
expect_help() {
  [ "$(head -c ${#help_start} "$1")" = "$help_start" ] ||
    { echo "FAILED: $2 did not show the help screen:"; cat -A "$1"; exit 1; }
}

build_linux_package() {
  cmake -S "$top" -B "$top/build" >/dev/null
  cmake --build "$top/build" -j "$(nproc)" --target snipwell snipwell_manual
  (cd "$top/build" && cpack -G DEB >/dev/null)
  deb=$(ls "$top"/build/snipwell_*_amd64.deb)
  echo "built $deb"
}

test_linux_package() {
  dpkg-deb --field "$deb" Package Version Section Maintainer Depends
  dpkg-deb -x "$deb" "$work/root"
  local program="$work/root/usr/bin/snipwell"
  "$program" help </dev/null >"$work/help.txt"
  expect_help "$work/help.txt" "the installed snipwell"
  printf 'head and tail' >"$work/part.txt"
  (cd "$work" && "$program" write first 4 bytes of part.txt to out.txt </dev/null >/dev/null)
  [ "$(cat "$work/out.txt")" = "head" ] || { echo "FAILED: installed snipwell did not copy"; exit 1; }
  local manual="$work/root/usr/share/man/man1/snipwell.1.gz"
  gzip -dc "$manual" | grep -q -F "snipwell $(dpkg-deb --field "$deb" Version)" ||
    { echo "FAILED: the manual page lacks the package's version"; exit 1; }
  echo "the Debian package works"
}

build_windows_package() {
  cmake -S "$top" -B "$top/build-windows" \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" >/dev/null
  cmake --build "$top/build-windows" -j "$(nproc)" --target snipwell
  (cd "$top/build-windows" && cpack -G ZIP >/dev/null)
  zip=$(ls "$top"/build-windows/snipwell-*-Windows.zip)
  echo "built $zip"
}

test_windows_package() {
  mkdir "$work/zip"
  (cd "$work/zip" && cmake -E tar xf "$zip")
  for file in snipwell.exe README.md LICENSE.txt; do
    [ -f "$work/zip/$file" ] || { echo "FAILED: the zip lacks $file"; exit 1; }
  done
  export WINEPREFIX="$top/build-windows/wineprefix" WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  (cd "$work/zip" && wine snipwell.exe help </dev/null >"$work/help-windows.txt")
  expect_help "$work/help-windows.txt" "snipwell.exe from the zip"
  echo "the Windows zip works"
}

build_linux_package
test_linux_package
$deb_only && exit 0
build_windows_package
test_windows_package
