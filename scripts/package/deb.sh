# The Debian packager of scripts/package.sh, over scripts/package/common.sh
# and the source packager (src.sh), which must have made the Debian source
# package build-src/snipwell_<version>-1.dsc first:
#
#   package_deb [TARGET]   makes and checks the Debian package of a Linux
#                          target of scripts/targets.sh, or of this machine
#                          when none is given:
#
#   build-deb/snipwell_<version>-1_<arch>.deb          this machine's, and
#   build-deb/snipwell-dbgsym_<version>-1_<arch>.deb   its debug symbols
#   build-deb-<arch>/...                               another architecture's,
#                                                      that of the target's
#                                                      toolchain file
#
# A Debian package is built as a distribution builds one: by
# dpkg-buildpackage, in the Debian source package unpacked afresh with
# dpkg-source -x, where debian/rules makes the CMake build with the flags of
# dpkg-buildflags (all hardening on) and installs what cmake --install
# puts below /usr. This machine's package is built with its unit tests, by
# dpkg-buildpackage -us -uc, which makes the source package again from the
# unpacked copy: it must be the one of build-src/. Then it is built with the
# profile nocheck, which must give the same packages byte for byte. Another
# architecture's is built with -a and the profile nocheck (its tests run in
# its stage of scripts/test.sh), twice.
#
# dpkg-shlibdeps reads the program's dependency on the C library from the
# symbols file of the C library's package, libc6. For another
# architecture, that package is downloaded (scripts/install-deps.sh
# --download, which teaches dpkg the architecture) and unpacked, not
# installed, and debian/rules gives it to dpkg-shlibdeps
# (SNIPWELL_SHLIBS_TREE): installed, its libraries would stand in
# /lib/<triplet>, where the dynamic loader of the cross tree finds them
# under qemu-user before the cross tree's own, of another build, and the
# target's programs crash there. One target has no such package: riscv64,
# no architecture of Debian 12. Its package is built by build_deb_by_script
# instead: the same build of the unpacked source package, the same files
# installed, and the control file made by dpkg-gencontrol from
# debian/control, with the dependency on the C library at the newest
# version of its symbols that the program uses.
#
# The checks: lintian finds nothing in the package but the tags that
# debian/snipwell.lintian-overrides overrides, at every level; its files are
# those that cmake --install puts below /usr, each the same, but for the
# program and for debian/changelog, which dh_installchangelogs adds as
# changelog.Debian.gz; dpkg --root installs it into a scratch root that holds
# nothing else, where the program runs (under the emulator of its toolchain
# file, for another architecture) and copies a part; its manual page and
# changelogs carry the version, its completions are those of completion/,
# and the program has no .comment section; dpkg --purge leaves no file.

# unpack_source FOLDER: FOLDER made afresh, with the Debian source package
# unpacked in FOLDER/snipwell-<version>.
unpack_source() {
  rm -rf "$1"
  mkdir -p "$1"
  dpkg-source -x "$top/build-src/snipwell_$version-1.dsc" "$1/snipwell-$version" \
    >"$work/dpkg-source.log" 2>&1 ||
    {
      cat "$work/dpkg-source.log"
      failed "dpkg-source did not unpack snipwell_$version-1.dsc"
    }
}

# The targets whose packages are built by the script, as no C library of
# theirs is a package of Debian 12.
debs_by_script="riscv64"

# shlibs_tree ARCHITECTURE: sets shlibs_tree to libc6 of ARCHITECTURE,
# downloaded and unpacked once a run.
shlibs_tree() {
  shlibs_tree="$work/libc6-$1"
  [ ! -d "$shlibs_tree" ] || return 0
  mkdir -p "$work/downloads"
  rm -f "$work/downloads"/libc6_*_"$1".deb
  "$top/scripts/install-deps.sh" --download "$work/downloads" "libc6:$1" >/dev/null ||
    failed "no libc6:$1 could be downloaded"
  dpkg-deb -R "$work/downloads"/libc6_*_"$1".deb "$shlibs_tree"
  [ -f "$shlibs_tree/DEBIAN/symbols" ] || failed "libc6:$1 has no symbols file"
}

# build_deb FOLDER ARCHITECTURE MODE: MODE is check (with the unit tests,
# and the source package) or nocheck. Sets deb_build to the CMake build.
build_deb() {
  local folder=$1 architecture=$2 mode=$3 log="$work/dpkg-buildpackage.log"
  local source="$1/snipwell-$version" options=(-us -uc) build_options="parallel=$(nproc)"
  local environment=()
  unpack_source "$folder"
  if [ "$mode" = check ]; then
    cp "$top/build-src/snipwell_$version.orig.tar.gz" "$folder/"
  else
    options+=(-b -Pnocheck)
    build_options+=" nocheck"
  fi
  if [ "$architecture" != "$(dpkg --print-architecture)" ]; then
    options+=(-a "$architecture")
    shlibs_tree "$architecture"
    environment+=(SNIPWELL_SHLIBS_TREE="$shlibs_tree")
  fi
  (cd "$source" && env DEB_BUILD_OPTIONS="$build_options" "${environment[@]}" \
    dpkg-buildpackage "${options[@]}") >"$log" 2>&1 ||
    {
      tail -n 150 "$log"
      failed "dpkg-buildpackage ${options[*]} failed for $architecture"
    }
  deb_build=$(echo "$source"/obj-*)
}

# build_deb_by_script FOLDER ARCHITECTURE TOOLCHAIN DEB: the package of a
# target without its C library as a package (above). Sets deb_build.
build_deb_by_script() {
  local folder=$1 architecture=$2 toolchain=$3 deb=$4
  local source="$1/snipwell-$version" stage="$1/stage" objdump newest
  unpack_source "$folder"
  deb_build="$source/build"
  distribution_flags "$architecture" "$source"
  cmake -S "$source" -B "$deb_build" -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" "${distribution_options[@]}" >/dev/null
  cmake --build "$deb_build" -j "$(nproc)" >/dev/null
  DESTDIR="$stage" cmake --install "$deb_build" --strip >/dev/null
  gzip -9 -n -c "$source/debian/changelog" \
    >"$stage/usr/share/doc/snipwell/changelog.Debian.gz"
  # The C library alone, at the newest version of its symbols that the
  # program takes.
  objdump="$(toolchain_value "$toolchain" SNIPWELL_CROSS_TRIPLET)-objdump"
  "$objdump" -p -T "$stage/usr/bin/snipwell" >"$work/dynamic.txt"
  ! grep -E '^ +NEEDED' "$work/dynamic.txt" |
    grep -v -E ' (libc\.so\.6|libm\.so\.6|ld[-a-z0-9_.]*\.so\.[0-9]+)$' ||
    failed "the program of $architecture needs a library other than the C library"
  newest=$(grep -o 'GLIBC_[0-9.]*' "$work/dynamic.txt" | sed 's/GLIBC_//' |
    sort -V | tail -n 1)
  mkdir "$stage/DEBIAN"
  (cd "$stage" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) \
    >"$stage/DEBIAN/md5sums"
  (cd "$source" && DEB_HOST_ARCH=$architecture dpkg-gencontrol -psnipwell \
    -P"$stage" -V"shlibs:Depends=libc6 (>= $newest)" -V"misc:Depends=")
  dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
}

# make_deb FOLDER ARCHITECTURE TOOLCHAIN DEB MODE WAY: the package by WAY,
# dpkg-buildpackage or script.
make_deb() {
  local folder=$1 architecture=$2 toolchain=$3 deb=$4 mode=$5 way=$6
  if [ "$way" = dpkg-buildpackage ]; then
    build_deb "$folder" "$architecture" "$mode"
  else
    build_deb_by_script "$folder" "$architecture" "$toolchain" "$deb"
  fi
  [ -f "$deb" ] || failed "no $deb was made"
}

show_deb_difference() {
  rm -rf "$work/first" "$work/second"
  mkdir "$work/first" "$work/second"
  dpkg-deb -R "$1" "$work/first"
  dpkg-deb -R "$2" "$work/second"
  diff -r "$work/first" "$work/second" || true
}

# check_debs_reproducible FOLDER ARCHITECTURE TOOLCHAIN WAY DEB...: builds
# once more, with the profile nocheck, and fails unless every DEB is the
# same.
check_debs_reproducible() {
  local folder=$1 architecture=$2 toolchain=$3 way=$4 deb
  shift 4
  for deb in "$@"; do cp "$deb" "$work/first-$(basename "$deb")"; done
  make_deb "$folder" "$architecture" "$toolchain" "$1" nocheck "$way"
  for deb in "$@"; do
    if ! cmp "$work/first-$(basename "$deb")" "$deb"; then
      show_deb_difference "$work/first-$(basename "$deb")" "$deb"
      failed "two builds of the same sources gave different $(basename "$deb")"
    fi
  done
  ok "two builds ($way) gave the same $(basename -a "$@" | tr '\n' ' ')(SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH; the second without the tests)"
}

# check_deb_files DEB: the package's files against cmake --install's.
check_deb_files() {
  local deb=$1 name unpacked="$work/deb-files" file
  name=$(basename "$deb")
  rm -rf "$unpacked"
  dpkg-deb -x "$deb" "$unpacked"
  diff <(cd "$unpacked" && find . ! -type d | sed 's/^\.//' | LC_ALL=C sort) \
    <({ installed_files "$deb_build" /usr program manual debian completion
      echo /usr/share/doc/snipwell/changelog.Debian.gz; } | LC_ALL=C sort) ||
    failed "the files of $name are not those of cmake --install and changelog.Debian.gz"
  for file in $(cd "$work/installed" && find . -type f ! -path ./usr/bin/snipwell); do
    cmp "$work/installed/$file" "$unpacked/$file" ||
      failed "${file#.} of $name is not the one of cmake --install"
  done
  gzip -dc "$unpacked/usr/share/doc/snipwell/changelog.Debian.gz" |
    cmp - "$(dirname "$deb_build")/debian/changelog" ||
    failed "the changelog.Debian.gz of $name is not debian/changelog"
  ok "$name holds what cmake --install puts below /usr, and debian/changelog as changelog.Debian.gz"
}

# test_deb DEB ARCHITECTURE [EMULATOR...]
test_deb() {
  local deb=$1 architecture=$2
  shift 2
  local root="$work/root-$architecture" name
  name=$(basename "$deb")
  dpkg-deb --field "$deb" Package Version Architecture Section Maintainer Depends
  [ "$(dpkg-deb --field "$deb" Architecture)" = "$architecture" ] &&
    [ "$(dpkg-deb --field "$deb" Version)" = "$version-1" ] ||
    failed "$name is not version $version-1 of the architecture $architecture"
  check_deb_files "$deb"
  local dpkg=(dpkg --root="$root" --force-depends --force-architecture)
  rm -rf "$root"
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
  "${dpkg[@]}" -i "$deb" >"$work/dpkg.log" 2>&1 ||
    {
      cat "$work/dpkg.log"
      failed "dpkg --root did not install $name"
    }
  [ "$(dpkg-query --root="$root" -W -f='${Status} ${Version}' snipwell)" = \
    "install ok installed $version-1" ] ||
    failed "the database of the scratch root does not know $name as installed"
  local program="$root/usr/bin/snipwell" program_name="the installed snipwell ($architecture)"
  "$@" "$program" help </dev/null >"$work/help.txt"
  expect_help "$work/help.txt" "$program_name"
  printf 'head and tail' >"$work/part.txt"
  rm -f "$work/out.txt"
  (cd "$work" && "$@" "$program" write first 4 bytes of part.txt to out.txt </dev/null >/dev/null)
  [ "$(cat "$work/out.txt")" = "head" ] || failed "$program_name did not copy"
  ok "dpkg --root installed $name into a scratch root, where the program runs${1:+ under $(basename "$1")}"
  local manual="$root/usr/share/man/man1/snipwell.1.gz"
  gzip -dc "$manual" | grep -q -F "snipwell $version" ||
    failed "the manual page lacks the package's version"
  local changelog="$root/usr/share/doc/snipwell/changelog.gz"
  gzip -dc "$changelog" | head -n 1 | grep -q -F "snipwell ($version)" ||
    failed "the changelog does not begin with the package's version"
  ok "the manual page and the changelogs of $name carry version $version"
  expect_completions "$root/usr/share" zsh/vendor-completions "$name"
  ok "$name carries the completions of bash, zsh and fish"
  objdump -h "$program" >"$work/sections.txt"
  ! grep -q -F ' .comment ' "$work/sections.txt" ||
    failed "$program_name has a .comment section"
  ok "$program_name has no .comment section"
  "${dpkg[@]}" --purge snipwell >"$work/dpkg.log" 2>&1 ||
    {
      cat "$work/dpkg.log"
      failed "dpkg --root did not purge $name"
    }
  [ -z "$(find "$root/usr" ! -type d 2>/dev/null)" ] ||
    failed "purging $name left files in $root/usr"
  ok "dpkg --purge removed $name and its files"
}

package_deb() {
  local target=${1:-} toolchain="" architecture folder emulator=() mode=nocheck
  local way=dpkg-buildpackage
  if [ -z "$target" ]; then
    architecture=$(dpkg --print-architecture)
    folder="$top/build-deb"
    mode=check
  else
    toolchain=$(toolchain_file "$target")
    architecture=$(toolchain_value "$toolchain" SNIPWELL_DEBIAN_ARCHITECTURE)
    folder="$top/build-deb-$architecture"
    read -r -a emulator < <(toolchain_value "$toolchain" CMAKE_CROSSCOMPILING_EMULATOR)
    [ ${#emulator[@]} -gt 0 ] ||
      failed "$(basename "$toolchain") finds no emulator to run the program"
    [[ " $debs_by_script " != *" $target "* ]] || way=script
  fi
  local deb="$folder/snipwell_${version}-1_${architecture}.deb" debs dbgsym
  dbgsym="$folder/snipwell-dbgsym_${version}-1_${architecture}.deb"
  make_deb "$folder" "$architecture" "$toolchain" "$deb" "$mode" "$way"
  echo "built $deb ($way)"
  if [ "$mode" = check ]; then
    local file tests
    tests=$(sed -n 's/^100% tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' \
      "$work/dpkg-buildpackage.log")
    grep -q -E '^[^ ]*ctest .*--label-regex \^unit\$( |$)' "$work/dpkg-buildpackage.log" &&
      [ -n "$tests" ] || failed "dh_auto_test did not pass the unit tests alone"
    for file in "snipwell_$version-1.dsc" "snipwell_$version-1.debian.tar.xz"; do
      cmp "$top/build-src/$file" "$folder/$file" ||
        failed "dpkg-buildpackage made another $file than dpkg-source -b"
    done
    ok "dpkg-buildpackage -us -uc built $(basename "$deb"), dh_auto_test passing $tests unit tests, and the same Debian source package"
  fi
  debs=("$deb")
  [ ! -f "$dbgsym" ] || debs+=("$dbgsym")
  check_debs_reproducible "$folder" "$architecture" "$toolchain" "$way" "${debs[@]}"
  check_lintian "${debs[@]}"
  test_deb "$deb" "$architecture" "${emulator[@]}"
  release "${debs[@]}"
}
