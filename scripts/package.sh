#!/usr/bin/env bash
# Builds the packages of snipwell and tests each of them: for this machine
# and each Linux target of scripts/targets.sh the Debian package (build-deb/,
# build-deb-<arch>/), the tarball of the static program (build-tar/,
# build-tar-<arch>/) and the RPM package (build-rpm/, build-rpm-<arch>/),
# and for each Windows target the zip (build-zip/, build-zip-win32/) and the
# installer (build-msi/, build-msi-x86/). Each packager is a file of
# scripts/package/ (deb.sh, tar.sh, rpm.sh, zip.sh, msi.sh), which says what
# it makes and checks, over the part that they share (common.sh): every
# package is built twice, and the two must be the same byte for byte. The
# packagers of a system run in the order of the table below, as some take
# what an earlier one made: the RPM package packs the tarball, the installer
# the zip's files.
#
# Usage: scripts/package.sh [--deb-only] [--TARGET...]
#
# TARGET is linux (the packages of this machine) or a target of
# scripts/targets.sh (aarch64, ..., windows, windows-i686), whose system
# gives its packages; so `scripts/package.sh --windows` builds the 64-bit
# zip and installer alone. Without one, the packages are those of this
# machine, of every Linux target whose packages are installed, and of every
# Windows target; with --deb-only only the Debian packages among them. What
# the packages named need is installed when it is missing: dpkg-dev and
# lintian, the group of scripts/install-deps.sh of each packager that has
# one (rpm: rpm and rpmlint; msi: wixl, msitools and faketime), and the
# packages of each target (for a Windows one, the mingw-w64 compiler and
# wine, about 1 GB).
#
# Every check prints "ok: ..." when it holds; the first that fails prints
# "FAILED: ..." and ends the script.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/targets.sh"

# The packagers of each system, in the order in which they run, each a
# function package_NAME of scripts/package/NAME.sh that takes the target
# (none for this machine, which is of the system linux).
declare -A packagers=([linux]="deb tar rpm" [windows]="zip msi")

usage() {
  echo "usage: $0 [--deb-only] [--linux]$(printf ' [--%s]' "${targets[@]}")" >&2
  exit 2
}

deb_only=false
native=false
declare -A chosen=()
for option in "$@"; do
  case "$option" in
    --deb-only) deb_only=true ;;
    --linux) native=true ;;
    --*) [ -n "${target_system[${option#--}]:-}" ] || usage; chosen[${option#--}]=1 ;;
    *) usage ;;
  esac
done
if ! $native && [ ${#chosen[@]} -eq 0 ]; then
  native=true
  for target in "${targets[@]}"; do
    if [ "${target_system[$target]}" != linux ] ||
      [ -z "$(missing_package "$target")" ]; then
      chosen[$target]=1
    fi
  done
fi
if $deb_only; then
  packagers=([linux]="deb")
fi
deps=(--package)
systems=()
$native && systems+=(linux)
for target in "${targets[@]}"; do
  if [ -n "${chosen[$target]:-}" ] && [ -n "${packagers[${target_system[$target]}]:-}" ]; then
    deps+=("--$target")
    systems+=("${target_system[$target]}")
  else
    unset "chosen[$target]"
  fi
done
# The tools of the packagers that run, those of them that need any.
for packager in $(for system in "${systems[@]}"; do echo "${packagers[$system]}"; done | sort -u); do
  if "$top/scripts/install-deps.sh" --has-group "$packager"; then
    deps+=("--$packager")
  fi
done
"$top/scripts/install-deps.sh" "${deps[@]}"

. "$top/scripts/package/common.sh"
for packager in ${packagers[*]}; do
  . "$top/scripts/package/$packager.sh"
done

if $native; then
  for packager in ${packagers[linux]}; do
    "package_$packager"
  done
fi
for target in "${targets[@]}"; do
  [ -n "${chosen[$target]:-}" ] || continue
  for packager in ${packagers[${target_system[$target]}]}; do
    "package_$packager" "$target"
  done
done
