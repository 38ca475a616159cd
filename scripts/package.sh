#!/usr/bin/env bash
# Builds the two packages of snipwell and tests each of them:
#
#   build-deb/snipwell_<version>_<architecture>.deb   Debian package
#   build-zip/snipwell-<version>-Windows.zip           snipwell-<version>/ with
#                                                     snipwell.exe, README.txt
#                                                     and LICENSE.txt
#
# The Debian package is built as a distribution builds one: with the
# compiler and linker flags of dpkg-buildflags (all hardening on), and with
# SOURCE_DATE_EPOCH from the last commit (or, without git, the date of
# doc/changelog), so that it is reproducible. It is built twice and the two
# must be the same byte for byte; lintian must find nothing but the tags
# that doc/lintian-overrides overrides; the program installed from it is run.
# The zip is built twice as well and compared; it is unpacked, its texts must
# have CR LF line ends and its snipwell.exe a version resource, and that
# snipwell.exe is run under wine (in the prefix of build-windows/).
#
# Usage: scripts/package.sh [--deb-only]
#
# Installs what it needs when it is missing: dpkg-dev and lintian, and, for
# the zip, the mingw-w64 compiler and wine (about 1 GB). --deb-only makes
# and tests the Debian package alone.
#
# Every check prints "ok: ..." when it holds; the first that fails prints
# "FAILED: ..." and ends the script.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
deb_only=false
[ "${1:-}" = "--deb-only" ] && deb_only=true
if $deb_only; then
  "$top/scripts/install-deps.sh" --package
else
  "$top/scripts/install-deps.sh" --package --windows
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/snipwell-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

ok() { echo "ok: $*"; }
failed() {
  echo "FAILED: $*"
  exit 1
}

# The first lines of the help screen, as test/program_texts.h has them.
help_start=$(printf '\r\n\r\nHelp of Zandrel Snipwell\r\n')
# Fails unless the output of a run begins with the help screen.
expect_help() {
  [ "$(head -c ${#help_start} "$1")" = "$help_start" ] ||
    { cat -A "$1"; failed "$2 did not show the help screen"; }
}

# The time of the last commit, or without git the date of the newest entry
# of the changelog: every time stamp in the package is this one.
source_date_epoch() {
  if git -C "$top" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$top" log -1 --format=%ct
  else
    date -d "$(sed -n 's/^ -- .*>  //p' "$top/doc/changelog" | head -n 1)" +%s
  fi
}
SOURCE_DATE_EPOCH=$(source_date_epoch)
export SOURCE_DATE_EPOCH

# The distribution's flags, from the source folder, so that -ffile-prefix-map
# maps it away. CMake takes the preprocessor's flags with the compiler's.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
compile_flags="$(cd "$top" && dpkg-buildflags --get CPPFLAGS) $(cd "$top" && dpkg-buildflags --get CXXFLAGS)"
link_flags=$(cd "$top" && dpkg-buildflags --get LDFLAGS)

deb_build="$top/build-deb"
version=""
deb=""

# Builds the Debian package afresh in build-deb/, so that no earlier package
# can be taken for it.
build_linux_package() {
  rm -rf "$deb_build"
  cmake -S "$top" -B "$deb_build" -DBUILD_TESTING=OFF \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="$compile_flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$link_flags" >/dev/null
  cmake --build "$deb_build" -j "$(nproc)" --target snipwell snipwell_manual
  (cd "$deb_build" && cpack -G DEB >/dev/null)
  version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' \
    "$deb_build/CPackConfig.cmake")
  deb="$deb_build/snipwell_${version}_$(dpkg --print-architecture).deb"
  [ -f "$deb" ] || failed "cpack made no $deb"
}

check_reproducible() {
  cp "$deb" "$work/first.deb"
  build_linux_package
  if ! cmp "$work/first.deb" "$deb"; then
    mkdir "$work/first" "$work/second"
    dpkg-deb -R "$work/first.deb" "$work/first"
    dpkg-deb -R "$deb" "$work/second"
    diff -r "$work/first" "$work/second" || true
    failed "two builds of the same sources gave different packages"
  fi
  ok "two builds gave the same $(basename "$deb") (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
}

# Errors and warnings fail lintian itself; every other tag that is shown
# (information, pedantic and experimental ones) fails here. Overridden tags
# are not shown.
check_lintian() {
  local report="$work/lintian.txt" status=0
  lintian --fail-on error,warning --display-info --pedantic \
    --display-experimental "$deb" >"$report" 2>&1 || status=$?
  cat "$report"
  [ "$status" -eq 0 ] || failed "lintian failed ($status)"
  ! grep -E '^[EWIPX]: ' "$report" >/dev/null || failed "lintian tagged the package"
  ok "lintian found nothing"
}

test_linux_package() {
  dpkg-deb --field "$deb" Package Version Section Maintainer Depends
  dpkg-deb -x "$deb" "$work/root"
  local program="$work/root/usr/bin/snipwell"
  "$program" help </dev/null >"$work/help.txt"
  expect_help "$work/help.txt" "the installed snipwell"
  printf 'head and tail' >"$work/part.txt"
  (cd "$work" && "$program" write first 4 bytes of part.txt to out.txt </dev/null >/dev/null)
  [ "$(cat "$work/out.txt")" = "head" ] || failed "the installed snipwell did not copy"
  ok "the installed snipwell runs"
  local manual="$work/root/usr/share/man/man1/snipwell.1.gz"
  gzip -dc "$manual" | grep -q -F "snipwell $version" ||
    failed "the manual page lacks the package's version"
  local changelog="$work/root/usr/share/doc/snipwell/changelog.gz"
  gzip -dc "$changelog" | head -n 1 | grep -q -F "snipwell ($version)" ||
    failed "the changelog does not begin with the package's version"
  ok "the manual page and the changelog carry version $version"
  ! objdump -h "$program" | grep -q -F ' .comment ' ||
    failed "the installed snipwell has a .comment section"
  ok "the installed snipwell has no .comment section"
}

zip_build="$top/build-zip"
zip=""

# Builds the zip afresh in build-zip/.
build_windows_package() {
  rm -rf "$zip_build"
  cmake -S "$top" -B "$zip_build" -DBUILD_TESTING=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" >/dev/null
  cmake --build "$zip_build" -j "$(nproc)" --target snipwell
  (cd "$zip_build" && cpack -G ZIP >/dev/null)
  zip="$zip_build/snipwell-${version}-Windows.zip"
  [ -f "$zip" ] || failed "cpack made no $zip"
}

check_zip_reproducible() {
  cp "$zip" "$work/first.zip"
  build_windows_package
  cmp "$work/first.zip" "$zip" ||
    failed "two builds of the same sources gave different zips"
  ok "two builds gave the same $(basename "$zip")"
}

# True when every line of the file ends in CR LF.
has_crlf_lines() {
  [ "$(tr -cd '\n' <"$1" | wc -c)" -gt 0 ] &&
    [ "$(grep -c $'\r$' "$1")" -eq "$(tr -cd '\n' <"$1" | wc -c)" ]
}

# The value that follows a name in the version resource, whose texts are in
# UTF-16.
resource_value() {
  strings -el "$1" | grep -x -A1 -F "$2" | sed -n 2p
}

test_windows_package() {
  local folder="snipwell-$version"
  mkdir "$work/zip"
  (cd "$work/zip" && cmake -E tar xf "$zip")
  [ "$(cd "$work/zip" && find . -type f | sort | tr '\n' ' ')" = \
    "./$folder/LICENSE.txt ./$folder/README.txt ./$folder/snipwell.exe " ] ||
    { (cd "$work/zip" && find .); failed "the zip does not hold just $folder/ with its three files"; }
  ok "the zip unpacks into $folder/"
  for text in README.txt LICENSE.txt; do
    has_crlf_lines "$work/zip/$folder/$text" || failed "$text has lines without CR LF"
  done
  ok "README.txt and LICENSE.txt have CR LF line ends"
  local exe="$work/zip/$folder/snipwell.exe"
  x86_64-w64-mingw32-objdump -p "$exe" | grep -q 'Entry: ID: 0x000010,' ||
    failed "snipwell.exe has no version resource"
  [ "$(resource_value "$exe" ProductName)" = snipwell ] &&
    [ "$(resource_value "$exe" FileVersion)" = "$version" ] &&
    [ "$(resource_value "$exe" ProductVersion)" = "$version" ] ||
    { strings -el "$exe"; failed "the version resource does not name snipwell $version"; }
  ok "snipwell.exe has the version resource of snipwell $version"
  . "$top/scripts/wine-environment.sh"
  (cd "$work/zip/$folder" && wine snipwell.exe help </dev/null >"$work/help-windows.txt")
  expect_help "$work/help-windows.txt" "snipwell.exe from the zip"
  ok "snipwell.exe from the zip runs"
}

build_linux_package
echo "built $deb"
check_reproducible
check_lintian
test_linux_package
$deb_only && exit 0
build_windows_package
echo "built $zip"
check_zip_reproducible
test_windows_package
