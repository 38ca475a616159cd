# The Debian packager of scripts/package.sh, over scripts/package/common.sh:
#
#   package_deb [TARGET]   makes and checks the Debian package of a Linux
#                          target of scripts/targets.sh, or of this machine
#                          when none is given:
#
#   build-deb/snipwell_<version>_<arch>.deb          this machine's
#   build-deb-<arch>/snipwell_<version>_<arch>.deb   another architecture's,
#                                                     that of the target's
#                                                     toolchain file
#
# A Debian package is built as a distribution builds one: with the compiler
# and linker flags of dpkg-buildflags for its architecture (all hardening
# on: distribution_flags), and with SOURCE_DATE_EPOCH, so that it is
# reproducible. lintian must
# find nothing but the tags that doc/lintian-overrides overrides; the program
# installed from it is run (under the emulator of its toolchain file, for
# another architecture) and must copy a part; its manual page and changelog
# carry the version, its completions are those of completion/, and the
# program has no .comment section.

# build_deb FOLDER ARCHITECTURE TOOLCHAIN DEB
build_deb() {
  local folder=$1 architecture=$2 toolchain=$3 deb=$4
  distribution_flags "$architecture"
  configure_package "$folder" "$toolchain" "${distribution_options[@]}"
  make_package "$folder" DEB "$deb" snipwell snipwell_manual
}

show_deb_difference() {
  mkdir "$work/first" "$work/second"
  dpkg-deb -R "$1" "$work/first"
  dpkg-deb -R "$2" "$work/second"
  diff -r "$work/first" "$work/second" || true
}

# Errors and warnings fail lintian itself; every other tag that is shown
# (information, pedantic and experimental ones) fails here. Overridden tags
# are not shown.
check_lintian() {
  local deb=$1 report="$work/lintian.txt" status=0
  lintian --fail-on error,warning --display-info --pedantic \
    --display-experimental "$deb" >"$report" 2>&1 || status=$?
  cat "$report"
  [ "$status" -eq 0 ] || failed "lintian failed ($status) on $(basename "$deb")"
  ! grep -E '^[EWIPX]: ' "$report" >/dev/null ||
    failed "lintian tagged $(basename "$deb")"
  ok "lintian found nothing in $(basename "$deb")"
}

# test_deb DEB ARCHITECTURE [EMULATOR...]
test_deb() {
  local deb=$1 architecture=$2
  shift 2
  local root="$work/root-$architecture"
  dpkg-deb --field "$deb" Package Version Architecture Section Maintainer Depends
  [ "$(dpkg-deb --field "$deb" Architecture)" = "$architecture" ] ||
    failed "$(basename "$deb") is not of the architecture $architecture"
  dpkg-deb -x "$deb" "$root"
  local program="$root/usr/bin/snipwell" name="the installed snipwell ($architecture)"
  "$@" "$program" help </dev/null >"$work/help.txt"
  expect_help "$work/help.txt" "$name"
  printf 'head and tail' >"$work/part.txt"
  rm -f "$work/out.txt"
  (cd "$work" && "$@" "$program" write first 4 bytes of part.txt to out.txt </dev/null >/dev/null)
  [ "$(cat "$work/out.txt")" = "head" ] || failed "$name did not copy"
  ok "$name runs"
  local manual="$root/usr/share/man/man1/snipwell.1.gz"
  gzip -dc "$manual" | grep -q -F "snipwell $version" ||
    failed "the manual page lacks the package's version"
  local changelog="$root/usr/share/doc/snipwell/changelog.gz"
  gzip -dc "$changelog" | head -n 1 | grep -q -F "snipwell ($version)" ||
    failed "the changelog does not begin with the package's version"
  ok "the manual page and the changelog of $(basename "$deb") carry version $version"
  expect_completions "$root/usr/share" zsh/vendor-completions "$(basename "$deb")"
  ok "$(basename "$deb") carries the completions of bash, zsh and fish"
  objdump -h "$program" >"$work/sections.txt"
  ! grep -q -F ' .comment ' "$work/sections.txt" ||
    failed "$name has a .comment section"
  ok "$name has no .comment section"
}

package_deb() {
  local target=${1:-} toolchain="" architecture folder emulator=()
  if [ -z "$target" ]; then
    architecture=$(dpkg --print-architecture)
    folder="$top/build-deb"
  else
    toolchain=$(toolchain_file "$target")
    architecture=$(toolchain_value "$toolchain" SNIPWELL_DEBIAN_ARCHITECTURE)
    folder="$top/build-deb-$architecture"
    read -r -a emulator < <(toolchain_value "$toolchain" CMAKE_CROSSCOMPILING_EMULATOR)
    [ ${#emulator[@]} -gt 0 ] ||
      failed "$(basename "$toolchain") finds no emulator to run the program"
  fi
  local deb="$folder/snipwell_${version}_${architecture}.deb"
  build_deb "$folder" "$architecture" "$toolchain" "$deb"
  echo "built $deb"
  check_reproducible "$deb" show_deb_difference \
    build_deb "$folder" "$architecture" "$toolchain" "$deb"
  check_lintian "$deb"
  test_deb "$deb" "$architecture" "${emulator[@]}"
}
