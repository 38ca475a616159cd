#!/usr/bin/env bash
# Builds the packages of snipwell and tests each of them, and puts every
# file that a run makes for its users into build-release/, with SHA256SUMS:
#
#   the source release (build-src/): the source tarball of the last commit,
#   the Debian source package made of it and the source RPM of
#   snipwell.spec, from which distributions build theirs;
#   for this machine and each Linux target of scripts/targets.sh: the
#   Debian package (build-deb/, build-deb-<arch>/), built by
#   dpkg-buildpackage from the Debian source package, the tarball of the
#   static program (build-tar/, build-tar-<arch>/) and its RPM package
#   snipwell-static (build-rpm/, build-rpm-<arch>/); for this machine also
#   the RPM package snipwell, rpmbuild --rebuild of the source RPM
#   (build-srpm/);
#   for each Windows target the zip (build-zip/, build-zip-win32/) and the
#   installer (build-msi/, build-msi-x86/).
#
# Each packager is a file of scripts/package/ (src.sh, deb.sh, tar.sh,
# rpm.sh, zip.sh, msi.sh), which says what it makes and checks, over the
# part that they share (common.sh): every package is built twice, and the
# two must be the same byte for byte. The packagers run in the order of the
# table below, as some take what an earlier one made: the source release
# comes first, whenever a Linux package is made; the Debian packages and the
# RPM package snipwell are built from it, the RPM package snipwell-static
# packs the tarball, the installer the zip's files. Last, SHA256SUMS lists
# every other file of build-release/, as sha256sum -c reads it, which must
# pass.
#
# Usage: scripts/package.sh [--deb-only] [--source] [--TARGET...]
#
# TARGET is linux (the packages of this machine) or a target of
# scripts/targets.sh (aarch64, ..., windows, windows-i686), whose system
# gives its packages; so `scripts/package.sh --windows` builds the 64-bit
# zip and installer alone. Without one, the packages are those of this
# machine, of every Linux target whose packages are installed, and of every
# Windows target; with --deb-only only the Debian packages among them (and
# the source release), with --source only the source release. What the
# packages named need is installed when it is missing: the group package of
# scripts/install-deps.sh (dpkg-dev, debhelper, lintian), the group of each
# packager that has one (rpm: rpm and rpmlint; msi: wixl, msitools and
# faketime), and the packages of each target (for a Windows one, the
# mingw-w64 compiler and wine, about 1 GB).
#
# Every check prints "ok: ..." when it holds; the first that fails prints
# "FAILED: ..." and ends the script.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
. "$top/scripts/targets.sh"

# The packagers of each system, in the order in which they run, each a
# function package_NAME of scripts/package/NAME.sh that takes the target
# (none for this machine, which is of the system linux). The source
# release (src) is made once, before them.
declare -A packagers=([linux]="deb tar rpm" [windows]="zip msi")

usage() {
  echo "usage: $0 [--deb-only] [--source] [--linux]$(printf ' [--%s]' "${targets[@]}")" >&2
  exit 2
}

deb_only=false
source_only=false
native=false
declare -A chosen=()
for option in "$@"; do
  case "$option" in
    --deb-only) deb_only=true ;;
    --source) source_only=true ;;
    --linux) native=true ;;
    --*) [ -n "${target_system[${option#--}]:-}" ] || usage; chosen[${option#--}]=1 ;;
    *) usage ;;
  esac
done
if $source_only; then
  [ "$#" -eq 1 ] || usage
  packagers=()
elif ! $native && [ ${#chosen[@]} -eq 0 ]; then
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
{ $native || $source_only; } && systems+=(linux)
for target in "${targets[@]}"; do
  if [ -n "${chosen[$target]:-}" ] && [ -n "${packagers[${target_system[$target]}]:-}" ]; then
    deps+=("--$target")
    systems+=("${target_system[$target]}")
  else
    unset "chosen[$target]"
  fi
done
# The tools of the packagers that run, those of them that need any; the
# source release takes rpmbuild.
source_release=false
[[ " ${systems[*]} " = *" linux "* ]] && source_release=true
for packager in $(for system in "${systems[@]}"; do echo "${packagers[$system]:-}"; done |
  { $source_release && echo rpm; cat; } | sort -u); do
  if "$top/scripts/install-deps.sh" --has-group "$packager"; then
    deps+=("--$packager")
  fi
done
"$top/scripts/install-deps.sh" "${deps[@]}"

. "$top/scripts/package/common.sh"
for packager in src ${packagers[*]}; do
  . "$top/scripts/package/$packager.sh"
done

rm -rf "$releases"
mkdir -p "$releases"
! $source_release || package_src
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

# The checksums of the run's artifacts, by their names in build-release/.
(cd "$releases" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%P\n' |
  LC_ALL=C sort | xargs sha256sum --) >"$work/SHA256SUMS"
mv "$work/SHA256SUMS" "$releases/SHA256SUMS"
(cd "$releases" && sha256sum --strict -c SHA256SUMS >/dev/null) ||
  failed "sha256sum -c does not pass the checksums of build-release/"
[ "$(cut -d' ' -f3- "$releases/SHA256SUMS")" = \
  "$(cd "$releases" && ls -A | grep -v -x SHA256SUMS | LC_ALL=C sort)" ] ||
  failed "SHA256SUMS does not list every other file of build-release/"
ok "build-release/SHA256SUMS lists its $(wc -l <"$releases/SHA256SUMS") other files, which sha256sum -c passes"
