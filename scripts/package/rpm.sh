# The RPM packager of scripts/package.sh, over scripts/package/common.sh
# and the tarball packager (tar.sh), which must have made the tarball of the
# same target first:
#
#   package_rpm [TARGET]   makes and checks the RPM package of a Linux
#                          target of scripts/targets.sh, or of this machine
#                          when none is given:
#
#   build-rpm/snipwell-<version>-1.<arch>.rpm          this machine's
#   build-rpm-<arch>/snipwell-<version>-1.<arch>.rpm   another processor's
#
# <arch> is RPM's name of the processor (x86_64, aarch64, i686, armv7hl,
# s390x, ppc64le, riscv64), which is the tarball's but for 32-bit ARM. The
# package is built here, on Debian, by rpmbuild from doc/snipwell.spec as
# CMake configured it in the tarball's build, with the tarball as its
# source, for another processor with --target. It carries the tarball's
# static program, which runs on RHEL 8 and 9, Fedora and openSUSE alike.
#
# The checks: rpmlint finds nothing in the package or its build recipe but
# what doc/snipwell.rpmlintrc filters; two builds are the same byte for
# byte; the package is of its processor, MIT-licensed, and requires nothing but
# features of rpm itself; its file list is exactly the program in /usr/bin,
# the manual in section 1, the completions where each shell looks on these
# systems (zsh's in site-functions), the README as documentation and the
# licence as the licence. It is installed with rpm --root into a scratch
# root that holds nothing else (rpm's database in its /var/lib/rpm, as on
# those systems, rather than in the home folder where Debian's rpm keeps
# it), with --nodeps, and with --ignorearch for another processor; the
# program installed there is the tarball's, and runs there (in a chroot, as
# root, or under qemu-user); then the package is erased and leaves no file.

# build_rpm FOLDER ARCH: snipwell.spec and the tarball of tarball_of's target.
build_rpm() {
  local folder=$1 arch=$2 log="$work/rpmbuild.log"
  rm -rf "$folder"
  mkdir -p "$folder"
  rpmbuild -bb --target "$arch" \
    --define "_topdir $folder/rpmbuild" \
    --define "_sourcedir $tar_folder" \
    --define "_rpmdir $folder" \
    --define "_build_name_fmt %%{NAME}-%%{VERSION}-%%{RELEASE}.%%{ARCH}.rpm" \
    "$tar_folder/snipwell.spec" >"$log" 2>&1 ||
    {
      cat "$log"
      failed "rpmbuild failed for $arch"
    }
}

show_rpm_difference() {
  diff <(rpm -qp --dump --info "$1") <(rpm -qp --dump --info "$2") || true
}

# rpmlint reports a filter of the rpmlintrc that filters nothing, which keeps
# the filters from outliving their findings. A filter of some processors
# alone, addFilter("snipwell\.(ARCH|ARCH...): ..."), is given rpmlint only
# for those.
check_rpmlint() {
  local rpm=$1 arch=$2 report="$work/rpmlint.txt" filters="$work/rpmlintrc" status=0
  grep -v -E '^addFilter\("snipwell\\\.\(' "$top/doc/snipwell.rpmlintrc" >"$filters"
  grep -E "^addFilter\(\"snipwell\\\\\.\(([a-z0-9_]+\|)*$arch(\|[a-z0-9_]+)*\)" \
    "$top/doc/snipwell.rpmlintrc" >>"$filters" || true
  rpmlint -c "$top/doc/rpmlint-fedora.toml" -r "$filters" "$rpm" \
    "$tar_folder/snipwell.spec" >"$report" 2>&1 || status=$?
  cat "$report"
  [ "$status" -eq 0 ] && grep -q ' 0 errors, 0 warnings' "$report" ||
    failed "rpmlint found something in $(basename "$rpm") or its build recipe ($status)"
  ok "rpmlint found nothing in $(basename "$rpm") and its build recipe under Fedora's rules but what doc/snipwell.rpmlintrc filters"
}

# The files of the package, in rpm's order.
rpm_files() {
  printf '%s\n' /usr/bin/snipwell \
    /usr/share/bash-completion/completions/snipwell \
    /usr/share/doc/snipwell /usr/share/doc/snipwell/README.md \
    /usr/share/fish/vendor_completions.d/snipwell.fish \
    /usr/share/licenses/snipwell /usr/share/licenses/snipwell/LICENSE \
    /usr/share/man/man1/snipwell.1.gz \
    /usr/share/zsh/site-functions/_snipwell
}

# check_rpm_fields RPM ARCH
check_rpm_fields() {
  local rpm=$1 arch=$2 name
  name=$(basename "$rpm")
  rpm -qpi "$rpm"
  [ "$(rpm -qp --queryformat '%{NAME} %{VERSION} %{RELEASE} %{ARCH} %{LICENSE}' "$rpm")" = \
    "snipwell $version 1 $arch MIT" ] ||
    failed "$name is not snipwell $version-1 of $arch under the licence MIT"
  ok "$name is snipwell $version-1 of $arch, MIT"
  [ -z "$(rpm -qpR "$rpm" | grep -v '^rpmlib(')" ] ||
    {
      rpm -qpR "$rpm"
      failed "$name requires more than features of rpm itself"
    }
  ok "$name requires nothing but features of rpm itself"
  [ "$(rpm -qpl "$rpm")" = "$(rpm_files)" ] &&
    [ "$(rpm -qpL "$rpm")" = /usr/share/licenses/snipwell/LICENSE ] &&
    [ "$(rpm -qpd "$rpm")" = "$(printf '%s\n' /usr/share/doc/snipwell/README.md /usr/share/man/man1/snipwell.1.gz)" ] ||
    {
      rpm -qpl "$rpm"
      failed "the file list of $name is not the program, the manual, the completions, the README and the licence"
    }
  ok "$name holds the program in /usr/bin, the manual in section 1, the completions in site-functions and vendor folders, the README and the licence"
}

# test_rpm_install RPM PROGRAM FOREIGN [QEMU]: PROGRAM is the tarball's;
# FOREIGN is true for a package of another processor than this machine's.
test_rpm_install() {
  local rpm=$1 program=$2 foreign=$3 qemu=${4:-} root="$work/rpm-root" name
  name=$(basename "$rpm")
  local query=(rpm --root "$root" --dbpath /var/lib/rpm) options=(--nodeps)
  ! "$foreign" || options+=(--ignorearch)
  rm -rf "$root"
  mkdir "$root"
  "${query[@]}" "${options[@]}" -i "$rpm" || failed "rpm did not install $name"
  [ "$("${query[@]}" -q snipwell)" = "$(basename "$rpm" .rpm)" ] &&
    [ -n "$(ls "$root/var/lib/rpm")" ] ||
    failed "the database in $root/var/lib/rpm does not know $name"
  local file
  for file in $(rpm_files); do
    [ -e "$root$file" ] || failed "$name did not install $file"
  done
  cmp "$root/usr/bin/snipwell" "$program" ||
    failed "the program that $name installed is not the tarball's"
  ok "rpm --root installed $name into a scratch root, with its database there; the program is the tarball's"
  local run=("$root/usr/bin/snipwell") where="from the scratch root"
  if [ -n "$qemu" ]; then
    run=(env -u QEMU_LD_PREFIX "$qemu" "$root/usr/bin/snipwell")
    where="under $(basename "$qemu") from the scratch root"
  elif [ "$(id -u)" -eq 0 ]; then
    run=(chroot "$root" /usr/bin/snipwell)
    where="in the scratch root (chroot)"
  fi
  "${run[@]}" help </dev/null >"$work/help-rpm.txt" || true
  expect_help "$work/help-rpm.txt" "the snipwell that $name installed"
  ok "the snipwell that $name installed runs $where"
  "${query[@]}" -e snipwell || failed "rpm did not erase $name"
  [ -z "$(find "$root/usr" -type f 2>/dev/null)" ] ||
    failed "erasing $name left files in $root/usr"
  ok "rpm -e erased $name and its files"
}

package_rpm() {
  local target=${1:-} arch folder qemu="" foreign=false
  tarball_of "$target"
  [ -f "$tarball" ] && [ -f "$tar_folder/snipwell.spec" ] ||
    failed "no $tarball and build recipe: the tarball packager makes them first"
  # RPM's name of 32-bit ARM with hardware floating point.
  arch=${tar_arch/#armv7l/armv7hl}
  if [ -z "$target" ]; then
    folder="$top/build-rpm"
  else
    folder="$top/build-rpm-$arch"
    foreign=true
    qemu=$(toolchain_value "$(toolchain_file "$target")" SNIPWELL_CROSS_QEMU)
    [ -z "$qemu" ] || qemu=$(command -v "$qemu")
  fi
  local rpm="$folder/snipwell-$version-1.$arch.rpm"
  build_rpm "$folder" "$arch"
  [ -f "$rpm" ] || failed "rpmbuild made no $rpm"
  echo "built $rpm"
  check_reproducible "$rpm" show_rpm_difference build_rpm "$folder" "$arch"
  check_rpmlint "$rpm" "$arch"
  check_rpm_fields "$rpm" "$arch"
  mkdir -p "$work/rpm-tar"
  tar -xzf "$tarball" -C "$work/rpm-tar"
  test_rpm_install "$rpm" \
    "$work/rpm-tar/$(basename "$tarball" .tar.gz)/bin/snipwell" "$foreign" "$qemu"
  rm -rf "$work/rpm-tar"
}
