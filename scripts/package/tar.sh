# The Linux tarball packager of scripts/package.sh, over
# scripts/package/common.sh:
#
#   package_tar [TARGET]   makes and checks the tarball of a Linux target of
#                          scripts/targets.sh, or of this machine when none
#                          is given:
#
#   build-tar/snipwell-<version>-linux-<arch>.tar.gz          this machine's
#   build-tar-<arch>/snipwell-<version>-linux-<arch>.tar.gz   another
#                                                              processor's
#
# <arch> is the processor's name as uname -m gives it (x86_64, aarch64,
# i686, armv7l, s390x, ppc64le, riscv64): this machine's, or the
# CMAKE_SYSTEM_PROCESSOR of the target's toolchain file. The tarball is for
# any Linux, whatever its C library: it holds one folder,
# snipwell-<version>-linux-<arch>/, with README.md and LICENSE and, laid
# out as below a prefix (/usr/local, ~/.local), bin/snipwell, linked
# statically (SNIPWELL_STATIC), share/man/man1/snipwell.1.gz and the
# completions, zsh's in share/zsh/site-functions, which zsh's fpath holds
# below /usr/local and on most systems. The program is built with the flags
# of a distribution's build, as the Debian package is; the archive has its
# names sorted, owner and group 0 and every time stamp SOURCE_DATE_EPOCH,
# and gzip -n leaves out its own name and time, so that the same sources
# give the same tarball.
#
# The checks: the listing, its owners and its time stamps; the program names
# no dynamic loader and needs no library; it shows its help and writes a
# first and a last part, the bytes of head -c and tail -c, in an empty root:
# as root a chroot that holds only the program and the source (a program of
# another processor runs under qemu-user instead, without a sysroot, in a
# folder that holds only those two); its manual page carries the version,
# and its completions are those of completion/.
#
# tarball_of [TARGET] sets tar_folder, tar_arch and tarball, the build folder,
# the processor's name and the tarball of a target, for the RPM packager,
# which packs what the tarball holds.

tarball_of() {
  if [ -z "${1:-}" ]; then
    tar_arch=$(uname -m)
    tar_folder="$top/build-tar"
  else
    tar_arch=$(toolchain_value "$(toolchain_file "$1")" CMAKE_SYSTEM_PROCESSOR)
    tar_folder="$top/build-tar-$tar_arch"
  fi
  tarball="$tar_folder/snipwell-$version-linux-$tar_arch.tar.gz"
}

# build_tar FOLDER ARCHITECTURE TOOLCHAIN TARBALL: ARCHITECTURE is the
# Debian one, whose flags the build takes.
build_tar() {
  local folder=$1 architecture=$2 toolchain=$3 tarball=$4 component
  local name stage="$1/stage"
  name=$(basename "$tarball" .tar.gz)
  distribution_flags "$architecture"
  configure_package "$folder" "$toolchain" "${distribution_options[@]}" \
    -DSNIPWELL_STATIC=ON -DSNIPWELL_ZSH_COMPLETION_DIR=share/zsh/site-functions
  cmake --build "$folder" -j "$(nproc)" --target snipwell snipwell_manual
  for component in program manual completion; do
    cmake --install "$folder" --prefix "$stage/$name" --component "$component" \
      --strip >/dev/null
  done
  cp "$top/README.md" "$top/LICENSE" "$stage/$name/"
  tar --sort=name --owner=0 --group=0 --numeric-owner \
    --mtime="@$SOURCE_DATE_EPOCH" --mode=go-w -C "$stage" -cf - "$name" |
    gzip -9 -n >"$tarball"
}

show_tar_difference() {
  diff <(tar -tvzf "$1") <(tar -tvzf "$2") || true
}

# The entries of the tarball, in the order of their names.
tar_entries() {
  local name=$1 entry
  for entry in / /LICENSE /README.md /bin/ /bin/snipwell /share/ \
    /share/bash-completion/ /share/bash-completion/completions/ \
    /share/bash-completion/completions/snipwell /share/fish/ \
    /share/fish/vendor_completions.d/ \
    /share/fish/vendor_completions.d/snipwell.fish /share/man/ \
    /share/man/man1/ /share/man/man1/snipwell.1.gz /share/zsh/ \
    /share/zsh/site-functions/ /share/zsh/site-functions/_snipwell; do
    echo "$name$entry"
  done
}

# check_static PROGRAM NAME: no PT_INTERP header, no library needed.
check_static() {
  readelf -lW "$1" >"$work/program-headers.txt"
  readelf -dW "$1" >"$work/dynamic-section.txt"
  ! grep -q 'INTERP' "$work/program-headers.txt" ||
    failed "$2 names a dynamic loader"
  ! grep -q '(NEEDED)' "$work/dynamic-section.txt" ||
    failed "$2 needs a shared library"
  ok "$2 is statically linked: no dynamic loader, no library"
}

# run_in_empty_root PROGRAM NAME [QEMU]: the help, and a first and a last
# part of a source of 64 KiB of random bytes, against head -c and tail -c.
run_in_empty_root() {
  local program=$1 name=$2 qemu=${3:-} root="$work/empty-root" run=() where
  rm -rf "$root"
  mkdir "$root"
  cp "$program" "$root/snipwell"
  head -c 65536 /dev/urandom >"$root/source.bin"
  if [ -n "$qemu" ]; then
    run=(env -u QEMU_LD_PREFIX "$qemu" ./snipwell)
    where="under $(basename "$qemu") without a sysroot, in a folder of its own"
  elif [ "$(id -u)" -eq 0 ]; then
    run=(chroot "$root" /snipwell)
    where="in an empty root (chroot)"
  else
    echo "skipped: a chroot needs root; $name runs in a folder of its own instead"
    run=(./snipwell)
    where="in a folder of its own"
  fi
  (cd "$root" && "${run[@]}" help </dev/null >"$work/help-static.txt") ||
    failed "$name did not run $where"
  expect_help "$work/help-static.txt" "$name"
  (cd "$root" && "${run[@]}" write first 1.5 KB of source.bin to first.bin \
    </dev/null >/dev/null &&
    "${run[@]}" write last 1000 Bytes of source.bin to last.bin </dev/null >/dev/null)
  cmp "$root/first.bin" <(head -c 1500 "$root/source.bin") &&
    cmp "$root/last.bin" <(tail -c 1000 "$root/source.bin") ||
    failed "the parts that $name wrote are not those of head -c and tail -c"
  ok "$name shows its help and writes the bytes of head -c and tail -c $where"
}

# test_tar TARBALL [QEMU]
test_tar() {
  local tarball=$1 qemu=${2:-} name listing="$work/tar-listing.txt"
  name=$(basename "$tarball" .tar.gz)
  [ "$(tar -tzf "$tarball")" = "$(tar_entries "$name")" ] ||
    {
      tar -tzf "$tarball"
      failed "$(basename "$tarball") does not hold just $name/ with its files, in the order of their names"
    }
  TZ=UTC tar --numeric-owner --full-time -tvzf "$tarball" >"$listing"
  local stamp
  stamp=$(TZ=UTC date -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')
  [ "$(grep -c " 0/0 .* $stamp $name/" "$listing")" -eq "$(wc -l <"$listing")" ] ||
    {
      cat "$listing"
      failed "an entry of $(basename "$tarball") is not owned by 0/0 or not dated $stamp"
    }
  ok "$(basename "$tarball") holds $name/, sorted, owned by 0/0, dated $stamp"
  local unpacked="$work/tar-$name"
  mkdir "$unpacked"
  tar -xzf "$tarball" -C "$unpacked"
  local folder="$unpacked/$name" program_name="the static snipwell of $(basename "$tarball")"
  check_static "$folder/bin/snipwell" "$program_name"
  run_in_empty_root "$folder/bin/snipwell" "$program_name" "$qemu"
  gzip -dc "$folder/share/man/man1/snipwell.1.gz" | grep -q -F "snipwell $version" ||
    failed "the manual page of $(basename "$tarball") lacks the version"
  cmp "$folder/README.md" "$top/README.md" && cmp "$folder/LICENSE" "$top/LICENSE" ||
    failed "the README or the licence of $(basename "$tarball") is not the tree's"
  expect_completions "$folder/share" zsh/site-functions "$(basename "$tarball")"
  ok "$(basename "$tarball") carries the manual page of $version, the README, the licence and the completions"
}

package_tar() {
  local target=${1:-} toolchain="" architecture qemu=""
  tarball_of "$target"
  if [ -z "$target" ]; then
    architecture=$(dpkg --print-architecture)
  else
    toolchain=$(toolchain_file "$target")
    architecture=$(toolchain_value "$toolchain" SNIPWELL_DEBIAN_ARCHITECTURE)
    # A target without an emulator is one whose programs this machine's
    # kernel runs (i386); a static one needs not even its loader.
    qemu=$(toolchain_value "$toolchain" SNIPWELL_CROSS_QEMU)
    if [ -n "$qemu" ]; then
      qemu=$(command -v "$qemu") ||
        failed "no $(toolchain_value "$toolchain" SNIPWELL_CROSS_QEMU) to run the program of $target"
    fi
  fi
  build_tar "$tar_folder" "$architecture" "$toolchain" "$tarball"
  echo "built $tarball"
  check_reproducible "$tarball" show_tar_difference \
    build_tar "$tar_folder" "$architecture" "$toolchain" "$tarball"
  test_tar "$tarball" "$qemu"
  release "$tarball"
}
