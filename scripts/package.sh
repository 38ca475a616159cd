#!/usr/bin/env bash
# Builds the packages of snipwell and tests each of them: the Debian package
# of this machine and of each Linux target of scripts/targets.sh
# (build-deb/, build-deb-<arch>/), and the zip of each Windows target
# (build-zip/, build-zip-win32/). Each packager is a file of scripts/package/
# (deb.sh, zip.sh), which says what it makes and checks, over the part that
# they share (common.sh): every package is built twice, and the two must be
# the same byte for byte.
#
# Usage: scripts/package.sh [--deb-only] [--TARGET...]
#
# TARGET is linux (the Debian package of this machine) or a target of
# scripts/targets.sh (aarch64, ..., windows, windows-i686), whose system
# gives its packages; so `scripts/package.sh --windows` builds the 64-bit zip
# alone. Without one, the packages are those of this machine, of every Linux
# target whose packages are installed, and of every Windows target; with
# --deb-only only the Debian packages among them. What the packages named
# need is installed when it is missing: dpkg-dev and lintian, and the
# packages of each target (for a zip, the mingw-w64 compiler and wine,
# about 1 GB).
#
# Every check prints "ok: ..." when it holds; the first that fails prints
# "FAILED: ..." and ends the script.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/targets.sh"

# The packagers of each system, each a function package_NAME of
# scripts/package/NAME.sh that takes the target (none for this machine,
# which is of the system linux).
declare -A packagers=([linux]="deb" [windows]="zip")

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
for target in "${targets[@]}"; do
  if [ -n "${chosen[$target]:-}" ] && [ -n "${packagers[${target_system[$target]}]:-}" ]; then
    deps+=("--$target")
  else
    unset "chosen[$target]"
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
