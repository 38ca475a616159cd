# The RPM packager of scripts/package.sh, over scripts/package/common.sh,
# the source packager (src.sh) and the tarball packager (tar.sh), which
# must have made the source RPM and the tarball of the same target first:
#
#   package_rpm [TARGET]   makes and checks the RPM packages of a Linux
#                          target of scripts/targets.sh, or of this machine
#                          when none is given:
#
#   build-rpm/snipwell-static-<version>-1.<arch>.rpm         this machine's
#   build-rpm-<arch>/snipwell-static-<version>-1.<arch>.rpm  another processor's
#   build-srpm/snipwell-<version>-1.<arch>.rpm               this machine's, of
#                                                            the source RPM
#
# <arch> is RPM's name of the processor (x86_64, aarch64, i686, armv7hl,
# s390x, ppc64le, riscv64), which is the tarball's but for 32-bit ARM.
#
# snipwell is the package as a distribution builds it: rpmbuild --rebuild of
# the source RPM (build-src/snipwell-<version>-1.src.rpm, of snipwell.spec),
# which builds the program from the source tarball with CMake, linked
# dynamically, and runs the unit tests in %check. It is built for this
# machine alone, by Debian's rpm, with --nodeps: its build requirements are
# met by Debian's packages, which the rpm database does not know. A
# Fedora or openSUSE build root (mock) is not run here. It is built with its
# unit tests, then --without check, which must give the same package.
#
# snipwell-static carries the tarball's static program, which runs on RHEL 8
# and 9, Fedora and openSUSE alike: rpmbuild builds it from
# doc/snipwell-static.spec.in as CMake configured it in the tarball's build,
# with the tarball as its source, for another processor with --target, and
# twice. The two packages conflict.
#
# The checks of each: rpmlint finds nothing in the package or its build
# recipe (and the source RPM) but what doc/snipwell.rpmlintrc filters; the
# package is of its processor, MIT-licensed; snipwell-static requires nothing
# but features of rpm itself, and snipwell's program is linked dynamically
# and its package requires its libraries; their files are what
# cmake --install puts below /usr (as the tarball's build configures it,
# zsh's completion in site-functions), the README as documentation and the
# licence as the licence. Each is installed with rpm --root into a scratch
# root that holds nothing else (rpm's database in its /var/lib/rpm, as on
# those systems, rather than in the home folder where Debian's rpm keeps
# it), with --nodeps, and with --ignorearch for another processor; the
# static program installed there is the tarball's, and runs there (in a
# chroot, as root, or under qemu-user), the dynamic one with this
# machine's libraries; rpm refuses to install snipwell beside
# snipwell-static; then each package is erased and leaves no file.

# build_static_rpm FOLDER ARCH: snipwell-static.spec and the tarball of
# tarball_of's target.
build_static_rpm() {
  local folder=$1 arch=$2 log="$work/rpmbuild.log"
  rm -rf "$folder"
  mkdir -p "$folder"
  rpmbuild -bb --target "$arch" \
    --define "_topdir $folder/rpmbuild" \
    --define "_sourcedir $tar_folder" \
    --define "_rpmdir $folder" \
    --define "_build_name_fmt %%{NAME}-%%{VERSION}-%%{RELEASE}.%%{ARCH}.rpm" \
    "$tar_folder/snipwell-static.spec" >"$log" 2>&1 ||
    {
      cat "$log"
      failed "rpmbuild failed for $arch"
    }
}

# rebuild_source_rpm FOLDER CHECK: rpmbuild --rebuild of the source RPM,
# with the unit tests when CHECK is "with", without when "without". The
# build is in FOLDER/rpmbuild, the same path each time, which the debug
# information records.
rebuild_source_rpm() {
  local folder=$1 check=$2 log="$work/rpmbuild-rebuild-$2.log"
  rm -rf "$folder"
  mkdir -p "$folder"
  rpmbuild --rebuild --nodeps "--$check" check "${rpm_reproducible[@]}" \
    --define "_topdir $folder/rpmbuild" \
    --define "_rpmdir $folder" \
    --define "_smp_build_ncpus $(nproc)" \
    --define "_build_name_fmt %%{NAME}-%%{VERSION}-%%{RELEASE}.%%{ARCH}.rpm" \
    "$top/build-src/snipwell-$version-1.src.rpm" >"$log" 2>&1 ||
    {
      tail -n 150 "$log"
      failed "rpmbuild --rebuild of the source RPM failed ($check check)"
    }
  rm -rf "$folder/rpmbuild"
}

show_rpm_difference() {
  diff <(rpm -qp --dump --info "$1") <(rpm -qp --dump --info "$2") || true
}

# check_rpmlint NAME ARCH FILE...: NAME.ARCH is the package, given with its
# build recipe and any more FILE. rpmlint reports a filter of the rpmlintrc
# that filters nothing, which keeps the filters from outliving their
# findings: a filter of some packages alone, addFilter("NAME\.ARCH: ...") or
# addFilter("NAME\.(ARCH|ARCH...): ..."), is given rpmlint only for those.
check_rpmlint() {
  local name=$1 arch=$2 report="$work/rpmlint.txt" filters="$work/rpmlintrc"
  local status=0 line pattern
  shift 2
  : >"$filters"
  while IFS= read -r line; do
    if [[ "$line" =~ ^addFilter\(\"([a-z-]+)\\\.\(([a-z0-9_|]+)\) ]]; then
      [ "${BASH_REMATCH[1]}" = "$name" ] &&
        [[ "|${BASH_REMATCH[2]}|" = *"|$arch|"* ]] || continue
    elif [[ "$line" =~ ^addFilter\(\"([a-z-]+)\\\. ]]; then
      [ "${BASH_REMATCH[1]}" = "$name" ] || continue
    fi
    echo "$line" >>"$filters"
  done <"$top/doc/snipwell.rpmlintrc"
  rpmlint -c "$top/doc/rpmlint-fedora.toml" -r "$filters" "$@" >"$report" 2>&1 ||
    status=$?
  cat "$report"
  pattern=" $# packages and [0-9]+ specfiles checked; 0 errors, 0 warnings"
  [ $# -gt 1 ] && pattern=" [0-9]+ packages and [0-9]+ specfiles checked; 0 errors, 0 warnings"
  [ "$status" -eq 0 ] && grep -q -E "$pattern" "$report" ||
    failed "rpmlint found something in $(basename -a "$@" | tr '\n' ' ')($status)"
  ok "rpmlint found nothing in $(basename -a "$@" | tr '\n' ' ')under Fedora's rules but what doc/snipwell.rpmlintrc filters"
}

# rpm_files NAME: the files of the package NAME, in rpm's order: what
# cmake --install of the tarball's build puts below /usr, the README and the
# licence with their folders.
rpm_files() {
  {
    installed_files "$tar_folder" /usr program manual completion
    printf '%s\n' "/usr/share/doc/$1" "/usr/share/doc/$1/README.md" \
      "/usr/share/licenses/$1" "/usr/share/licenses/$1/LICENSE"
  } | LC_ALL=C sort
}

# check_rpm_fields RPM NAME ARCH
check_rpm_fields() {
  local rpm=$1 name=$2 arch=$3 file other=snipwell
  file=$(basename "$rpm")
  [ "$name" = snipwell ] && other=snipwell-static
  rpm -qpi "$rpm"
  [ "$(rpm -qp --queryformat '%{NAME} %{VERSION} %{RELEASE} %{ARCH} %{LICENSE}' "$rpm")" = \
    "$name $version 1 $arch MIT" ] &&
    [ "$(rpm -qp --conflicts "$rpm")" = "$other" ] ||
    failed "$file is not $name $version-1 of $arch under the licence MIT, in conflict with $other"
  ok "$file is $name $version-1 of $arch, MIT, in conflict with $other"
  if [ "$name" = snipwell-static ]; then
    [ -z "$(rpm -qpR "$rpm" | grep -v '^rpmlib(')" ] ||
      {
        rpm -qpR "$rpm"
        failed "$file requires more than features of rpm itself"
      }
    ok "$file requires nothing but features of rpm itself"
  else
    rpm -qpR "$rpm" | grep -q '^libc\.so\.6' ||
      failed "$file does not require the C library"
    ok "$file requires the libraries of its program"
  fi
  [ "$(rpm -qpl "$rpm" | grep -v '^/usr/lib/\.build-id' | LC_ALL=C sort)" = "$(rpm_files "$name")" ] &&
    [ "$(rpm -qpL "$rpm")" = "/usr/share/licenses/$name/LICENSE" ] &&
    [ "$(rpm -qpd "$rpm")" = "$(printf '%s\n' "/usr/share/doc/$name/README.md" /usr/share/man/man1/snipwell.1.gz)" ] ||
    {
      rpm -qpl "$rpm"
      failed "the file list of $file is not what cmake --install puts below /usr, the README and the licence"
    }
  ok "$file holds what cmake --install puts below /usr (the completions in site-functions and vendor folders), the README and the licence"
}

# check_dynamic PROGRAM NAME: a dynamic loader, and the C library.
check_dynamic() {
  readelf -lW "$1" | grep -q 'Requesting program interpreter' &&
    readelf -dW "$1" | grep -q '(NEEDED).*\[libc\.so\.6\]' ||
    failed "$2 is not linked dynamically with the C library"
  ok "$2 is linked dynamically, with the C library"
}

# test_rpm_install RPM NAME PROGRAM FOREIGN [QEMU]: PROGRAM is the tarball's
# (or empty, for snipwell); FOREIGN is true for a package of another
# processor than this machine's.
test_rpm_install() {
  local rpm=$1 name=$2 program=$3 foreign=$4 qemu=${5:-} root="$work/rpm-root" file
  local run=() where
  file=$(basename "$rpm")
  local query=(rpm --root "$root" --dbpath /var/lib/rpm) options=(--nodeps)
  ! "$foreign" || options+=(--ignorearch)
  rm -rf "$root"
  mkdir "$root"
  "${query[@]}" "${options[@]}" -i "$rpm" || failed "rpm did not install $file"
  [ "$("${query[@]}" -q "$name")" = "$(basename "$rpm" .rpm)" ] &&
    [ -n "$(ls "$root/var/lib/rpm")" ] ||
    failed "the database in $root/var/lib/rpm does not know $file"
  local path
  for path in $(rpm_files "$name"); do
    [ -e "$root$path" ] || failed "$file did not install $path"
  done
  if [ -n "$program" ]; then
    cmp "$root/usr/bin/snipwell" "$program" ||
      failed "the program that $file installed is not the tarball's"
    ok "rpm --root installed $file into a scratch root, with its database there; the program is the tarball's"
    run=("$root/usr/bin/snipwell")
    where="from the scratch root"
    if [ -n "$qemu" ]; then
      run=(env -u QEMU_LD_PREFIX "$qemu" "$root/usr/bin/snipwell")
      where="under $(basename "$qemu") from the scratch root"
    elif [ "$(id -u)" -eq 0 ]; then
      run=(chroot "$root" /usr/bin/snipwell)
      where="in the scratch root (chroot)"
    fi
  else
    check_dynamic "$root/usr/bin/snipwell" "the snipwell that $file installed"
    ok "rpm --root installed $file into a scratch root, with its database there"
    run=("$root/usr/bin/snipwell")
    where="from the scratch root, with this machine's libraries"
  fi
  "${run[@]}" help </dev/null >"$work/help-rpm.txt" || true
  expect_help "$work/help-rpm.txt" "the snipwell that $file installed"
  printf 'head and tail' >"$work/part.txt"
  rm -f "$work/out.txt"
  if [ -z "$program" ]; then
    (cd "$work" && "${run[@]}" write last 4 bytes of part.txt to out.txt </dev/null >/dev/null)
    [ "$(cat "$work/out.txt")" = "tail" ] || failed "the snipwell that $file installed did not copy"
  fi
  ok "the snipwell that $file installed runs $where"
  "${query[@]}" -e "$name" || failed "rpm did not erase $file"
  [ -z "$(find "$root/usr" ! -type d 2>/dev/null)" ] ||
    failed "erasing $file left files in $root/usr"
  ok "rpm -e erased $file and its files"
}

# test_rpm_conflict STATIC DYNAMIC: rpm refuses the second beside the first.
test_rpm_conflict() {
  local root="$work/rpm-root" query=(rpm --root "$work/rpm-root" --dbpath /var/lib/rpm)
  rm -rf "$root"
  mkdir "$root"
  "${query[@]}" --nodeps -i "$1" || failed "rpm did not install $(basename "$1")"
  ! "${query[@]}" --test -i "$2" >"$work/conflict.txt" 2>&1 &&
    grep -q -F 'snipwell conflicts with (installed) snipwell-static' "$work/conflict.txt" ||
    {
      cat "$work/conflict.txt"
      failed "rpm did not refuse $(basename "$2") beside $(basename "$1") for their conflict"
    }
  ok "rpm refuses to install $(basename "$2") beside $(basename "$1"): they conflict"
}

# package_static_rpm TARGET: sets static_rpm.
package_static_rpm() {
  local target=$1 arch folder qemu="" foreign=false
  tarball_of "$target"
  [ -f "$tarball" ] && [ -f "$tar_folder/snipwell-static.spec" ] ||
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
  static_rpm="$folder/snipwell-static-$version-1.$arch.rpm"
  build_static_rpm "$folder" "$arch"
  [ -f "$static_rpm" ] || failed "rpmbuild made no $static_rpm"
  echo "built $static_rpm"
  check_reproducible "$static_rpm" show_rpm_difference build_static_rpm "$folder" "$arch"
  check_rpmlint snipwell-static "$arch" "$static_rpm" "$tar_folder/snipwell-static.spec"
  check_rpm_fields "$static_rpm" snipwell-static "$arch"
  mkdir -p "$work/rpm-tar"
  tar -xzf "$tarball" -C "$work/rpm-tar"
  test_rpm_install "$static_rpm" snipwell-static \
    "$work/rpm-tar/$(basename "$tarball" .tar.gz)/bin/snipwell" "$foreign" "$qemu"
  rm -rf "$work/rpm-tar"
  release "$static_rpm"
}

# package_dynamic_rpm: the rebuild of the source RPM, for this machine.
package_dynamic_rpm() {
  local folder="$top/build-srpm" arch rpm tests
  arch=$(rpm --eval '%{_arch}')
  rpm="$folder/snipwell-$version-1.$arch.rpm"
  rebuild_source_rpm "$folder" with
  [ -f "$rpm" ] || failed "rpmbuild --rebuild made no $rpm"
  echo "built $rpm"
  tests=$(sed -n 's/^100% tests passed, 0 tests failed out of \([0-9]*\)$/\1/p' \
    "$work/rpmbuild-rebuild-with.log")
  grep -q -E "^\+ ctest .*--label-regex '?\^unit\\\$'? " "$work/rpmbuild-rebuild-with.log" &&
    [ -n "$tests" ] ||
    failed "the %check of rpmbuild --rebuild did not pass the unit tests alone"
  ok "rpmbuild --rebuild --nodeps of $(basename "$top/build-src/snipwell-$version-1.src.rpm") built $(basename "$rpm"); its %check passed $tests unit tests"
  check_reproducible "$rpm" show_rpm_difference rebuild_source_rpm "$folder" without
  check_rpmlint snipwell "$arch" "$rpm" "$top/build-src/snipwell-$version-1.src.rpm" \
    "$work/rpm-sources/snipwell.spec"
  check_rpm_fields "$rpm" snipwell "$arch"
  test_rpm_install "$rpm" snipwell "" false
  test_rpm_conflict "$static_rpm" "$rpm"
  release "$rpm"
}

package_rpm() {
  package_static_rpm "${1:-}"
  [ -n "${1:-}" ] || package_dynamic_rpm
}
