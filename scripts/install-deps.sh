#!/usr/bin/env bash
# Installs the Debian packages that snipwell needs, when they are missing.
# Nothing is installed when everything is already there.
#
# Usage: scripts/install-deps.sh [--GROUP...]
#        scripts/install-deps.sh --has-group GROUP   true when GROUP is one
#        scripts/install-deps.sh --download FOLDER PACKAGE:ARCH...
#                                 downloads the packages of other
#                                 architectures into FOLDER, without
#                                 installing them (scripts/package/deb.sh
#                                 reads the C library's of a target); dpkg
#                                 is taught each architecture first, which
#                                 installs nothing of it
#
#   (always)     building the program: cmake and a C++ compiler
#   --test       the tests and static checks: GoogleTest, tmux, groff,
#                mandoc, clang with its fuzzing runtime, clang-tidy,
#                clang-format, cppcheck, the shells whose completion is
#                tested (bash-completion, zsh, fish) with the locale sources
#                (locales) for their Turkish locale, and the tools that make
#                the ext4, XFS and btrfs file systems of the end-to-end tests
#                (e2fsprogs, xfsprogs, btrfs-progs)
#   --package    making and checking the packages (scripts/package.sh):
#                dpkg-dev, debhelper (the build of the Debian package by
#                dpkg-buildpackage), lintian
#   --rpm        making and checking the RPM packages: rpm (rpmbuild) and
#                rpmlint
#   --bench      the benchmark (bench/bench.sh): hyperfine, GNU time, python3
#   --msi        making and checking the Windows installers: wixl and
#                msitools (msibuild, msiinfo) to make and read them, and
#                faketime, under which wixl stamps SOURCE_DATE_EPOCH
#   --TARGET     a target of scripts/targets.sh (--aarch64, --windows, ...):
#                its cross compiler, and qemu-user or wine to run its
#                programs, as the table there lists them
#
# As root it runs apt-get, otherwise sudo apt-get. Without root and without
# sudo it prints what to install and how, and fails.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/targets.sh"

# The packages of each option, the targets' after the others. A word
# "clang-runtime" stands for the sanitizer runtime of clang, whose package
# name depends on the release (see clang_runtime below). A word "name:ARCH"
# is a package of another architecture (i386, arm64, ...), which dpkg must
# know before the package lists can name it.
groups=()
declare -A group_packages=()
while read -r group packages; do
  groups+=("$group")
  group_packages[$group]=$packages
done <<'EOF'
test     libgtest-dev tmux groff-base mandoc clang clang-tidy clang-format cppcheck clang-runtime bash-completion zsh fish locales e2fsprogs xfsprogs btrfs-progs
package  dpkg-dev debhelper lintian
rpm      rpm rpmlint
msi      wixl msitools faketime
bench    hyperfine time python3 xfsprogs btrfs-progs
EOF
for target in "${targets[@]}"; do
  groups+=("$target")
  group_packages[$target]=${target_packages[$target]}
done

usage() {
  echo "usage: $0$(printf ' [--%s]' "${groups[@]}")" >&2
  exit 2
}

if [ "${1:-}" = --has-group ]; then
  [ $# -eq 2 ] || usage
  [ -n "${group_packages[$2]:-}" ]
  exit
fi

sudo=()
if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null; then
  sudo=(sudo)
fi

# Teaches dpkg the architectures of the packages "name:ARCH" given; sets
# learnt to true when it did.
learnt=false
add_architectures() {
  local package
  for package in "$@"; do
    case "$package" in
      *:*)
        if ! dpkg --print-foreign-architectures | grep -qx "${package#*:}"; then
          "${sudo[@]}" dpkg --add-architecture "${package#*:}"
          learnt=true
        fi
        ;;
    esac
  done
}

if [ "${1:-}" = --download ]; then
  [ $# -ge 3 ] || usage
  folder=$2
  shift 2
  add_architectures "$@"
  ! "$learnt" || "${sudo[@]}" apt-get update -q
  # As root, apt would download as its own user, who cannot write to a
  # folder of mode 0700. Package lists older than the packages that the
  # archive serves are brought up to date once.
  download() {
    (cd "$folder" && apt-get download -q -o APT::Sandbox::User="$(id -un)" "$@")
  }
  download "$@" || { "${sudo[@]}" apt-get update -q && download "$@"; }
  exit
fi

needed=(cmake g++ make)
for option in "$@"; do
  group=${option#--}
  if [ "$option" != "--$group" ] || [ -z "${group_packages[$group]:-}" ]; then
    usage
  fi
  read -r -a packages <<<"${group_packages[$group]}"
  needed+=("${packages[@]}")
done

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

if [ "$(id -u)" -ne 0 ]; then
  if [ ${#sudo[@]} -eq 0 ]; then
    resolve
    echo "snipwell needs these Debian packages, which are not installed:"
    echo "  ${missing[*]}"
    echo "Install them as root, then run this again:"
    for package in "${missing[@]}"; do
      case "$package" in
        *:*) echo "  dpkg --add-architecture ${package#*:}" ;;
      esac
    done
    echo "  apt-get update && apt-get install --no-install-recommends ${missing[*]}"
    exit 1
  fi
fi
# A package of another architecture needs that architecture in dpkg first.
add_architectures "${missing[@]}"
"${sudo[@]}" apt-get update -q
resolve
echo "Installing: ${missing[*]}"
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q \
  --no-install-recommends "${missing[@]}"
