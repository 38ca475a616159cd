# What the packagers of scripts/package.sh share, to be sourced with $top
# set to the top of the source tree and scripts/targets.sh sourced. Every
# package is built in a folder of its own, from nothing, with the time stamp
# of the sources, and then built a second time, which must give the same
# file byte for byte; once checked, it is released: copied into the folder
# of the run's artifacts. A packager is a file of this folder that defines
# package_NAME, which makes and checks the package of one target.
#
#   version     the version of project() in CMakeLists.txt, which the name
#               of every package carries
#   description the description of project()
#   work        a scratch folder, removed when the script ends
#   releases    build-release/, the folder of the run's artifacts
#   SOURCE_DATE_EPOCH
#               the time of the last commit, or without git (has_git: the
#               tree is a git checkout of its own) the date of the
#               newest entry of doc/changelog, unless the environment sets
#               it: every time stamp in a package is this one
#
#   has_git                  true when the tree is a git checkout of its
#                            own, not a tarball unpacked without .git
#   ok TEXT                  reports a check that holds: "ok: TEXT"
#   failed TEXT              reports a check that fails, "FAILED: TEXT", and
#                            ends the script
#   distribution_flags ARCHITECTURE [SOURCE]
#                            sets distribution_options to the CMake options
#                            of a release build with the flags of
#                            dpkg-buildflags for a Debian architecture, all
#                            hardening on, for the sources in SOURCE (the
#                            tree's when not given)
#   rpm_reproducible         the options of rpmbuild that make the same
#                            package of the same sources
#   check_lintian FILE...    fails unless lintian finds nothing in the
#                            Debian packages or the .dsc, at any level
#   toolchain_file TARGET    the toolchain file of a target
#   toolchain_value TOOLCHAIN VARIABLE
#                            what a toolchain file sets VARIABLE to
#   configure_package FOLDER TOOLCHAIN CMAKE_OPTION...
#                            configures a build of the program alone in
#                            FOLDER, made afresh, with the toolchain file
#                            TOOLCHAIN (this machine's compiler when empty)
#   make_package FOLDER GENERATOR FILE BUILD_TARGET...
#                            builds the targets there, then the package with
#                            cpack, which must make FILE
#   check_reproducible FILE SHOW_DIFFERENCE BUILD...
#                            runs BUILD... (a command that makes FILE afresh)
#                            once more, and fails unless FILE is the same
#                            as before; SHOW_DIFFERENCE FIRST SECOND shows
#                            how two such files differ
#   expect_help OUTPUT NAME  fails unless the output of the run NAME begins
#                            with the help screen
#   release FILE...          copies the checked files into releases
#   installed_files FOLDER PREFIX COMPONENT...
#                            lists, sorted, the files and links that
#                            cmake --install of the build FOLDER puts below
#                            PREFIX for the components, each as its path
#                            there; the tree itself is in $work/installed
#   expect_completions SHARE ZSH_FOLDER NAME
#                            fails unless the folder SHARE (a package's
#                            share/) holds the completions of completion/
#                            where bash and fish look, and zsh's in
#                            SHARE/ZSH_FOLDER

ok() { echo "ok: $*"; }
failed() {
  echo "FAILED: $*"
  exit 1
}

version=$(sed -n 's/^project(snipwell VERSION \([0-9.]*\) .*/\1/p' \
  "$top/CMakeLists.txt")
[ -n "$version" ] || failed "no version in CMakeLists.txt's project()"
description=$(sed -n 's/^project(snipwell .* DESCRIPTION "\([^"]*\)".*/\1/p' \
  "$top/CMakeLists.txt")
[ -n "$description" ] || failed "no description in CMakeLists.txt's project()"

work=$(mktemp -d "${TMPDIR:-/tmp}/snipwell-package.XXXXXX")
trap 'rm -rf "$work"' EXIT

# True when the tree is a git checkout of its own: an unpacked tarball
# inside another repository (a distribution's packaging, say) is not one.
has_git() {
  [ "$(git -C "$top" rev-parse --show-toplevel 2>/dev/null)" = "$(cd "$top" && pwd -P)" ]
}

source_date_epoch() {
  if has_git; then
    git -C "$top" log -1 --format=%ct
  else
    date -d "$(sed -n 's/^ -- .*>  //p' "$top/doc/changelog" | head -n 1)" +%s
  fi
}
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(source_date_epoch)}
export SOURCE_DATE_EPOCH

releases="$top/build-release"

export DEB_BUILD_MAINT_OPTIONS=hardening=+all

# The flags are taken in the source folder, so that -ffile-prefix-map maps
# it away; CMake takes the preprocessor's flags with the compiler's.
build_flag() {
  (cd "$3" && DEB_HOST_ARCH="$1" dpkg-buildflags --get "$2")
}

distribution_flags() {
  local source=${2:-$top}
  distribution_options=(-DCMAKE_BUILD_TYPE=Release
    -DCMAKE_CXX_FLAGS="$(build_flag "$1" CPPFLAGS "$source") $(build_flag "$1" CXXFLAGS "$source")"
    -DCMAKE_EXE_LINKER_FLAGS="$(build_flag "$1" LDFLAGS "$source")")
}

# Every time stamp is SOURCE_DATE_EPOCH, and the build host is not recorded.
rpm_reproducible=(--define "use_source_date_epoch_as_buildtime 1"
  --define "clamp_mtime_to_source_date_epoch 1" --define "_buildhost reproducible")

# Errors and warnings fail lintian itself; every other tag that is shown
# (information, pedantic and experimental ones) fails here. Overridden tags
# are not shown.
check_lintian() {
  local report="$work/lintian.txt" status=0 names
  names=$(basename -a "$@" | tr '\n' ' ')
  lintian --fail-on error,warning --display-info --pedantic \
    --display-experimental "$@" >"$report" 2>&1 || status=$?
  cat "$report"
  [ "$status" -eq 0 ] || failed "lintian failed ($status) on $names"
  ! grep -E '^[EWIPX]: ' "$report" >/dev/null || failed "lintian tagged $names"
  ok "lintian found nothing in $names"
}

toolchain_file() {
  echo "$top/cmake/${target_triplet[$1]}.cmake"
}

toolchain_value() {
  cmake -DTOOLCHAIN="$1" -DVARIABLE="$2" -P "$top/cmake/toolchain-value.cmake"
}

configure_package() {
  local folder=$1 toolchain=$2
  shift 2
  local options=(-DBUILD_TESTING=OFF "$@")
  [ -z "$toolchain" ] || options+=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
  rm -rf "$folder"
  cmake -S "$top" -B "$folder" "${options[@]}" >/dev/null
}

make_package() {
  local folder=$1 generator=$2 file=$3
  shift 3
  cmake --build "$folder" -j "$(nproc)" --target "$@"
  (cd "$folder" && cpack -G "$generator" >/dev/null)
  [ -f "$file" ] || failed "cpack made no $file"
}

check_reproducible() {
  local file=$1 show_difference=$2 first
  shift 2
  first="$work/first-$(basename "$file")"
  cp "$file" "$first"
  "$@"
  if ! cmp "$first" "$file"; then
    "$show_difference" "$first" "$file"
    failed "two builds of the same sources gave different $(basename "$file")"
  fi
  ok "two builds gave the same $(basename "$file") (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
}

release() {
  cp "$@" "$releases/"
  local file
  for file in "$@"; do echo "released build-release/$(basename "$file")"; done
}

installed_files() {
  local folder=$1 prefix=$2 component
  shift 2
  rm -rf "$work/installed"
  for component in "$@"; do
    DESTDIR="$work/installed" cmake --install "$folder" --prefix "$prefix" \
      --component "$component" >/dev/null
  done
  (cd "$work/installed" && find . ! -type d | sed 's/^\.//' | LC_ALL=C sort)
}

# The start of the help screen: two empty lines, then its title, as
# doc/program-lines.txt has it.
. "$top/doc/program-lines.sh"
help_start=$'\r\n\r\n'"$(program_line "Help of")"$'\r\n'
expect_help() {
  cmp -s -n "${#help_start}" "$1" <(printf '%s' "$help_start") ||
    {
      cat -A "$1"
      failed "$2 did not show the help screen"
    }
}

expect_completions() {
  local share=$1 zsh_folder=$2 name=$3 completion
  for completion in bash-completion/completions/snipwell=snipwell.bash \
    "$zsh_folder/_snipwell=_snipwell" \
    fish/vendor_completions.d/snipwell.fish=snipwell.fish; do
    cmp "$share/${completion%%=*}" "$top/completion/${completion#*=}" ||
      failed "$name lacks share/${completion%%=*}"
  done
}
