#!/usr/bin/env bash
# Builds the packages of snipwell and tests each of them:
#
#   build-deb/snipwell_<version>_<arch>.deb          the Debian package of
#                                                     this machine
#   build-deb-<arch>/snipwell_<version>_<arch>.deb   that of another Debian
#                                                     architecture: arm64,
#                                                     i386, armhf, s390x,
#                                                     ppc64el, riscv64
#   build-zip/snipwell-<version>-Windows.zip          64-bit Windows
#   build-zip-win32/snipwell-<version>-win32.zip      32-bit Windows
#
# Each zip holds snipwell-<version>/ with snipwell.exe, README.txt and
# LICENSE.txt.
#
# A Debian package is built as a distribution builds one: with the compiler
# and linker flags of dpkg-buildflags for its architecture (all hardening
# on), and with SOURCE_DATE_EPOCH from the last commit (or, without git, the
# date of doc/changelog), so that it is reproducible. It is built twice and
# the two must be the same byte for byte; lintian must find nothing but the
# tags that doc/lintian-overrides overrides; the program installed from it is
# run (under the emulator of its toolchain file, for another architecture),
# and its completions must be those of completion/.
# A zip is built twice as well and compared; it is unpacked, its texts must
# have CR LF line ends and its snipwell.exe a version resource and the
# manifest that makes it long-path aware (the 32-bit one also the flag
# large-address-aware), and that snipwell.exe is run under wine
# (in the prefix of build-windows/ or build-windows-i686/).
#
# Usage: scripts/package.sh [--deb-only] [--TARGET...]
#
# TARGET is a stage of scripts/test.sh: linux (the Debian package of this
# machine), aarch64, i386, armhf, s390x, ppc64el, riscv64 (the Debian package
# of that architecture), windows or windows-i686 (the zip); so
# `scripts/package.sh --windows` builds the zip alone. Without one, the
# packages are those of this machine, of every other architecture whose cross
# compiler and emulator are installed, and both zips (unless --deb-only).
# What the packages named need is installed when it is missing: dpkg-dev and
# lintian, and, for a zip, the mingw-w64 compiler and wine (about 1 GB).
#
# Every check prints "ok: ..." when it holds; the first that fails prints
# "FAILED: ..." and ends the script.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

# The version, as project() in CMakeLists.txt sets it: the name of every
# package carries it.
version=$(sed -n 's/^project(snipwell VERSION \([0-9.]*\) .*/\1/p' \
  "$top/CMakeLists.txt")
[ -n "$version" ] || {
  echo "FAILED: no version in CMakeLists.txt's project()"
  exit 1
}

# The toolchain file of each Linux target, whose Debian architecture it names
# (SNIPWELL_DEBIAN_ARCHITECTURE).
declare -A toolchains=(
  [aarch64]=aarch64-linux-gnu [i386]=i686-linux-gnu
  [armhf]=arm-linux-gnueabihf [s390x]=s390x-linux-gnu
  [ppc64el]=powerpc64le-linux-gnu [riscv64]=riscv64-linux-gnu
)

deb_only=false
native=false
linux_targets=()
windows_targets=()
for option in "$@"; do
  case "$option" in
    --deb-only) deb_only=true ;;
    --linux) native=true ;;
    --windows | --windows-i686) windows_targets+=("${option#--}") ;;
    --*)
      [ -n "${toolchains[${option#--}]:-}" ] || {
        echo "usage: $0 [--deb-only] [--TARGET...]" >&2
        exit 2
      }
      linux_targets+=("${option#--}")
      ;;
    *)
      echo "usage: $0 [--deb-only] [--TARGET...]" >&2
      exit 2
      ;;
  esac
done
if [ $# -eq 0 ] || { $deb_only && [ $# -eq 1 ]; }; then
  native=true
  for target in aarch64 i386 armhf s390x ppc64el riscv64; do
    emulator=$(cmake -DTOOLCHAIN="$top/cmake/${toolchains[$target]}.cmake" \
      -P "$top/cmake/print-emulator.cmake")
    command -v "${toolchains[$target]}-g++" >/dev/null &&
      [ -x "${emulator%% *}" ] && linux_targets+=("$target")
  done
  $deb_only || windows_targets=(windows windows-i686)
fi
$deb_only && windows_targets=()
deps=(--package)
for target in "${linux_targets[@]}" "${windows_targets[@]}"; do
  deps+=("--$target")
done
"$top/scripts/install-deps.sh" "${deps[@]}"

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

# The distribution's flags for a Debian architecture (this machine's when
# none is given), from the source folder, so that -ffile-prefix-map maps it
# away. CMake takes the preprocessor's flags with the compiler's.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
build_flags() {
  (cd "$top" && DEB_HOST_ARCH="${1:-$(dpkg --print-architecture)}" \
    dpkg-buildflags --get "$2")
}

# The package being built and tested: its build folder, its Debian
# architecture, the file, the toolchain file (none for this machine's) and
# the command that runs its programs here (none for this machine's).
deb_build=""
architecture=""
deb=""
toolchain_options=()
emulator=()

# Chooses the Debian package of a target of scripts/test.sh, or of this
# machine when none is given.
choose_linux_package() {
  toolchain_options=()
  emulator=()
  if [ -z "${1:-}" ]; then
    deb_build="$top/build-deb"
    architecture=$(dpkg --print-architecture)
  else
    local toolchain="$top/cmake/${toolchains[$1]}.cmake"
    architecture=$(sed -n 's/^set(SNIPWELL_DEBIAN_ARCHITECTURE \(.*\))$/\1/p' \
      "$toolchain")
    deb_build="$top/build-deb-$architecture"
    toolchain_options=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
    read -r -a emulator < <(cmake -DTOOLCHAIN="$toolchain" \
      -P "$top/cmake/print-emulator.cmake")
  fi
  deb="$deb_build/snipwell_${version}_${architecture}.deb"
}

# Builds the chosen Debian package afresh, so that no earlier package can be
# taken for it.
build_linux_package() {
  rm -rf "$deb_build"
  cmake -S "$top" -B "$deb_build" "${toolchain_options[@]}" -DBUILD_TESTING=OFF \
    -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_FLAGS="$(build_flags "$architecture" CPPFLAGS) $(build_flags "$architecture" CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(build_flags "$architecture" LDFLAGS)" >/dev/null
  cmake --build "$deb_build" -j "$(nproc)" --target snipwell snipwell_manual
  (cd "$deb_build" && cpack -G DEB >/dev/null)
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
  [ "$status" -eq 0 ] || failed "lintian failed ($status) on $(basename "$deb")"
  ! grep -E '^[EWIPX]: ' "$report" >/dev/null ||
    failed "lintian tagged $(basename "$deb")"
  ok "lintian found nothing in $(basename "$deb")"
}

test_linux_package() {
  local root="$work/root-$architecture"
  dpkg-deb --field "$deb" Package Version Architecture Section Maintainer Depends
  [ "$(dpkg-deb --field "$deb" Architecture)" = "$architecture" ] ||
    failed "$(basename "$deb") is not of the architecture $architecture"
  dpkg-deb -x "$deb" "$root"
  local program="$root/usr/bin/snipwell" name="the installed snipwell ($architecture)"
  "${emulator[@]}" "$program" help </dev/null >"$work/help.txt"
  expect_help "$work/help.txt" "$name"
  printf 'head and tail' >"$work/part.txt"
  rm -f "$work/out.txt"
  (cd "$work" && "${emulator[@]}" "$program" write first 4 bytes of part.txt to out.txt </dev/null >/dev/null)
  [ "$(cat "$work/out.txt")" = "head" ] || failed "$name did not copy"
  ok "$name runs"
  local manual="$root/usr/share/man/man1/snipwell.1.gz"
  gzip -dc "$manual" | grep -q -F "snipwell $version" ||
    failed "the manual page lacks the package's version"
  local changelog="$root/usr/share/doc/snipwell/changelog.gz"
  gzip -dc "$changelog" | head -n 1 | grep -q -F "snipwell ($version)" ||
    failed "the changelog does not begin with the package's version"
  ok "the manual page and the changelog of $(basename "$deb") carry version $version"
  local completion
  for completion in bash-completion/completions/snipwell=snipwell.bash \
    zsh/vendor-completions/_snipwell=_snipwell \
    fish/vendor_completions.d/snipwell.fish=snipwell.fish; do
    cmp "$root/usr/share/${completion%%=*}" "$top/completion/${completion#*=}" ||
      failed "$(basename "$deb") lacks /usr/share/${completion%%=*}"
  done
  ok "$(basename "$deb") carries the completions of bash, zsh and fish"
  objdump -h "$program" >"$work/sections.txt"
  ! grep -q -F ' .comment ' "$work/sections.txt" ||
    failed "$name has a .comment section"
  ok "$name has no .comment section"
}

# The zip being built and tested: its build folder, the file, the mingw-w64
# triplet and the toolchain file.
zip_build=""
zip=""
mingw=""
windows_toolchain=""

# Chooses the zip of a Windows target of scripts/test.sh.
choose_windows_package() {
  if [ "$1" = windows-i686 ]; then
    zip_build="$top/build-zip-win32"
    zip="$zip_build/snipwell-${version}-win32.zip"
    mingw=i686-w64-mingw32
    windows_toolchain="$top/cmake/mingw-w64-i686.cmake"
  else
    zip_build="$top/build-zip"
    zip="$zip_build/snipwell-${version}-Windows.zip"
    mingw=x86_64-w64-mingw32
    windows_toolchain="$top/cmake/mingw-w64-x86_64.cmake"
  fi
  wine_build="$top/build-$1"
}

# Builds the chosen zip afresh.
build_windows_package() {
  rm -rf "$zip_build"
  cmake -S "$top" -B "$zip_build" -DBUILD_TESTING=OFF \
    -DCMAKE_TOOLCHAIN_FILE="$windows_toolchain" >/dev/null
  cmake --build "$zip_build" -j "$(nproc)" --target snipwell
  (cd "$zip_build" && cpack -G ZIP >/dev/null)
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
  local folder="snipwell-$version" unpacked="$work/zip-$mingw"
  mkdir "$unpacked"
  (cd "$unpacked" && cmake -E tar xf "$zip")
  [ "$(cd "$unpacked" && find . -type f | sort | tr '\n' ' ')" = \
    "./$folder/LICENSE.txt ./$folder/README.txt ./$folder/snipwell.exe " ] ||
    { (cd "$unpacked" && find .); failed "$(basename "$zip") does not hold just $folder/ with its three files"; }
  ok "$(basename "$zip") unpacks into $folder/"
  for text in README.txt LICENSE.txt; do
    has_crlf_lines "$unpacked/$folder/$text" || failed "$text has lines without CR LF"
  done
  ok "README.txt and LICENSE.txt have CR LF line ends"
  local exe="$unpacked/$folder/snipwell.exe" headers="$work/headers-$mingw.txt"
  # The headers go to a file first: grep -q would end the pipe early, and
  # objdump's failure to write the rest would fail the check.
  $mingw-objdump -p "$exe" >"$headers"
  grep -q 'Entry: ID: 0x000010,' "$headers" ||
    failed "snipwell.exe has no version resource"
  [ "$(resource_value "$exe" ProductName)" = snipwell ] &&
    [ "$(resource_value "$exe" FileVersion)" = "$version" ] &&
    [ "$(resource_value "$exe" ProductVersion)" = "$version" ] ||
    { strings -el "$exe"; failed "the version resource does not name snipwell $version"; }
  ok "snipwell.exe of $(basename "$zip") has the version resource of snipwell $version"
  # The application manifest is resource 1 of type RT_MANIFEST (24), and
  # says that the program takes long names.
  grep -q 'Entry: ID: 0x000018,' "$headers" &&
    grep -a -q -F '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>' "$exe" ||
    failed "snipwell.exe has no manifest that makes it long-path aware"
  ok "snipwell.exe of $(basename "$zip") has its manifest, long-path aware"
  if [ "$mingw" = i686-w64-mingw32 ]; then
    grep -q -i 'large address aware' "$headers" ||
      failed "the 32-bit snipwell.exe is not large-address-aware"
    ok "the 32-bit snipwell.exe is large-address-aware"
  fi
  . "$top/scripts/wine-environment.sh" "$wine_build"
  boot_wine_prefix
  (cd "$unpacked/$folder" && wine snipwell.exe help </dev/null >"$work/help-windows.txt")
  wineserver -k || true
  expect_help "$work/help-windows.txt" "snipwell.exe from $(basename "$zip")"
  ok "snipwell.exe from $(basename "$zip") runs"
}

$native && linux_targets=("" "${linux_targets[@]}")
for target in "${linux_targets[@]}"; do
  choose_linux_package "$target"
  build_linux_package
  echo "built $deb"
  check_reproducible
  check_lintian
  test_linux_package
done
for target in "${windows_targets[@]}"; do
  choose_windows_package "$target"
  build_windows_package
  echo "built $zip"
  check_zip_reproducible
  test_windows_package
done
