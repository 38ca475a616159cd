# The source packager of scripts/package.sh, over scripts/package/common.sh:
#
#   package_src   makes and checks, in build-src/, the source release:
#
#   snipwell-<version>.tar.gz         the source tarball
#   snipwell_<version>.orig.tar.gz    the same file, by the name that the
#                                     Debian source package gives it
#   snipwell_<version>-1.dsc, snipwell_<version>-1.debian.tar.xz
#                                     the Debian source package, format
#                                     3.0 (quilt), Debian revision 1
#   snipwell-<version>-1.src.rpm      the RPM source package, of
#                                     snipwell.spec and the tarball
#
# The tarball holds the tree's sources at its last commit (debian/ and
# snipwell.spec among them) in one folder, snipwell-<version>/, with sorted
# names, owner and group 0, every time stamp SOURCE_DATE_EPOCH and the modes
# that git gives (755 for a program, 644 for the rest). Without git (in an
# unpacked source tarball) the sources are the tree's files but the build
# folders (build*/, as .gitignore has it), which there are the same files.
# The Debian and the RPM packagers build their packages from these.
#
# The checks: the tarball's listing, its owners, modes and time stamps;
# its files are those of the last commit (with git); debian/changelog and
# snipwell.spec carry the version and the changelog that project() and
# doc/changelog give them (cmake/release-files.cmake), and debian/copyright
# the licence of LICENSE; lintian finds nothing in the Debian source
# package but what debian/source/lintian-overrides overrides; the .orig
# tarball is the source tarball byte for byte, and the source RPM holds the
# tarball and snipwell.spec; each is built twice. Last, with git, the
# tarball is unpacked into a folder of its own, without .git, and its own
# scripts/package.sh --source run there must make the same four files byte
# for byte (given the same SOURCE_DATE_EPOCH, as that copy has no commit).

# The sources at the last commit, or without git the tree's, into FOLDER.
source_tree() {
  local folder=$1
  mkdir -p "$folder"
  if has_git; then
    git -C "$top" archive --format=tar HEAD | tar -x -C "$folder"
  else
    (cd "$top" && find . -mindepth 1 -maxdepth 1 ! -name 'build*' ! -name .git \
      -printf '%P\0' | tar --null -T - -cf -) | tar -x -C "$folder"
  fi
}

# build_source_tarball TARBALL
build_source_tarball() {
  local tarball=$1 name stage="$work/source-stage"
  name=$(basename "$tarball" .tar.gz)
  rm -rf "$stage"
  source_tree "$stage/$name"
  tar --sort=name --owner=0 --group=0 --numeric-owner \
    --mtime="@$SOURCE_DATE_EPOCH" --mode=u=rwX,go=rX --format=gnu \
    -C "$stage" -cf - "$name" | gzip -9 -n >"$tarball"
}

# build_debian_source FOLDER: the Debian source package of the tarball in
# FOLDER, which is its .orig tarball.
build_debian_source() {
  local folder=$1 unpacked="$work/debian-source"
  cp "$folder/snipwell-$version.tar.gz" "$folder/snipwell_$version.orig.tar.gz"
  rm -rf "$unpacked"
  mkdir "$unpacked"
  cp "$folder/snipwell_$version.orig.tar.gz" "$unpacked/"
  tar -xzf "$folder/snipwell-$version.tar.gz" -C "$unpacked"
  (cd "$unpacked" && dpkg-source -b "snipwell-$version" >/dev/null)
  mv "$unpacked/snipwell_$version-1.dsc" "$unpacked/snipwell_$version-1.debian.tar.xz" \
    "$folder/"
}

# build_source_rpm FOLDER: the source RPM of snipwell.spec and the tarball
# in FOLDER. Both are dated SOURCE_DATE_EPOCH, which the source RPM records,
# as it records the build's scripts as they expand here: their folders are
# named as in the build root of Fedora (mock), which rpmbuild -bs never
# creates, the sources' folder as the current one, and the number of jobs
# is one, not this machine's, so that the same sources give the same source
# RPM wherever they are. rpmbuild --rebuild expands the scripts anew.
build_source_rpm() {
  local folder=$1 sources="$work/rpm-sources" log="$work/rpmbuild-source.log"
  rm -rf "$sources"
  mkdir "$sources"
  cp "$folder/snipwell-$version.tar.gz" "$sources/"
  tar -xzf "$folder/snipwell-$version.tar.gz" -C "$sources" --strip-components=1 \
    "snipwell-$version/snipwell.spec"
  touch -d "@$SOURCE_DATE_EPOCH" "$sources"/*
  (cd "$sources" && rpmbuild -bs "${rpm_reproducible[@]}" \
    --define "_topdir /builddir/build" --define "_sourcedir ." \
    --define "_smp_build_ncpus 1" \
    --define "_srcrpmdir $folder" snipwell.spec) >"$log" 2>&1 ||
    {
      cat "$log"
      failed "rpmbuild made no source RPM"
    }
}

build_source_release() {
  local folder=$1
  rm -rf "$folder"
  mkdir -p "$folder"
  build_source_tarball "$folder/snipwell-$version.tar.gz"
  build_debian_source "$folder"
  build_source_rpm "$folder"
}

# The files of the source release, by their names in build-src/.
source_release_files() {
  printf '%s\n' "snipwell-$version.tar.gz" "snipwell_$version.orig.tar.gz" \
    "snipwell_$version-1.dsc" "snipwell_$version-1.debian.tar.xz" \
    "snipwell-$version-1.src.rpm"
}

show_source_difference() {
  diff <(tar -tvzf "$1") <(tar -tvzf "$2") || true
}

# The order of GNU tar's --sort=name: each folder's entries sorted by their
# bytes, each followed by what it holds. Sorting the paths with "/" made the
# lowest byte gives it.
tar_order() {
  sed 's|/|\x01|g' | LC_ALL=C sort | sed 's|\x01|/|g'
}

# test_source_tarball TARBALL
test_source_tarball() {
  local tarball=$1 name listing="$work/source-listing.txt" stamp
  name=$(basename "$tarball" .tar.gz)
  tar -tzf "$tarball" >"$listing"
  [ -z "$(grep -v -x -F "$name/" "$listing" | grep -v "^$name/.")" ] &&
    cmp -s "$listing" <(tar_order <"$listing") ||
    failed "$(basename "$tarball") does not hold just $name/, in the order of the names"
  TZ=UTC tar --numeric-owner --full-time -tvzf "$tarball" >"$listing"
  stamp=$(TZ=UTC date -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')
  [ -z "$(grep -v -E "^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x) 0/0 .* $stamp $name/" "$listing")" ] ||
    {
      grep -v -E "^(drwxr-xr-x|-rw-r--r--|-rwxr-xr-x) 0/0 .* $stamp $name/" "$listing"
      failed "an entry of $(basename "$tarball") is not owned by 0/0, of mode 755 or 644, or dated $stamp"
    }
  ok "$(basename "$tarball") holds $name/, sorted, owned by 0/0, modes 755 and 644, dated $stamp"
  local unpacked="$work/source-unpacked"
  rm -rf "$unpacked"
  mkdir "$unpacked"
  tar -xzf "$tarball" -C "$unpacked"
  local folder="$unpacked/$name"
  if has_git; then
    diff <(git -C "$top" ls-tree -r --format='%(objectmode) %(path)' HEAD |
      sed 's/^100//' | LC_ALL=C sort -k2) \
      <(cd "$folder" && find . -type f -printf '%m %P\n' | LC_ALL=C sort -k2) ||
      failed "the files of $(basename "$tarball") or their modes are not those of the last commit"
    ok "$(basename "$tarball") holds the files of the last commit ($(git -C "$top" rev-parse --short HEAD)) with their modes"
    if [ -n "$(git -C "$top" status --porcelain --untracked-files=no)" ]; then
      echo "note: the work tree has changes that are not committed; the source release, and the packages built from it, hold the last commit"
    fi
  else
    echo "skipped: no git, so the files of $(basename "$tarball") are not compared with a commit"
  fi
  [ -d "$folder/debian" ] && [ -f "$folder/snipwell.spec" ] ||
    failed "$(basename "$tarball") lacks debian/ or snipwell.spec"
  cmake -DCHECK=ON -P "$folder/cmake/release-files.cmake" ||
    failed "the version or the changelog of debian/changelog or snipwell.spec is stale"
  ok "its debian/changelog and snipwell.spec carry version $version and the changelog of doc/changelog"
  # The licence's text in the copyright file: its own paragraph, the second
  # "License: Expat", each line indented, empty ones as ".", against LICENSE
  # from its notice on.
  cmp -s <(awk 'text { print } /^License: Expat$/ && ++seen == 2 { text = 1 }' \
    "$folder/debian/copyright" | sed -e 's/^ //' -e 's/^\.$//') \
    <(sed -n '/^Permission/,$p' "$folder/LICENSE") ||
    failed "the licence in debian/copyright is not the text of LICENSE"
  ok "debian/copyright gives the licence of LICENSE"
}

# test_debian_source FOLDER
test_debian_source() {
  local folder=$1 dsc="$1/snipwell_$version-1.dsc"
  cmp "$folder/snipwell-$version.tar.gz" "$folder/snipwell_$version.orig.tar.gz" ||
    failed "the .orig tarball is not the source tarball"
  local digest
  digest=$(sha256sum <"$folder/snipwell-$version.tar.gz" | cut -d' ' -f1)
  [ "$(sed -n 's/^Format: //p' "$dsc")" = "3.0 (quilt)" ] &&
    [ "$(sed -n 's/^Version: //p' "$dsc")" = "$version-1" ] &&
    grep -q "^ $digest [0-9]* snipwell_$version.orig.tar.gz$" "$dsc" ||
    {
      cat "$dsc"
      failed "$(basename "$dsc") is not of format 3.0 (quilt), version $version-1, of the source tarball"
    }
  ok "$(basename "$dsc") is snipwell $version-1, 3.0 (quilt), its .orig tarball the source tarball byte for byte"
  check_lintian "$dsc"
}

# test_source_rpm SRPM
test_source_rpm() {
  local srpm=$1
  [ "$(rpm -qp --queryformat '%{NAME} %{VERSION} %{RELEASE} %{LICENSE}' "$srpm")" = \
    "snipwell $version 1 MIT" ] &&
    [ "$(rpm -qpl "$srpm")" = "$(printf '%s\n' "snipwell-$version.tar.gz" snipwell.spec)" ] ||
    {
      rpm -qpil "$srpm"
      failed "$(basename "$srpm") is not snipwell $version-1 of the source tarball and snipwell.spec"
    }
  ok "$(basename "$srpm") is snipwell $version-1, MIT, of the source tarball and snipwell.spec"
}

# The release made again from the unpacked tarball, which has no git.
test_unpacked_copy() {
  local folder=$1 copy="$work/copy" file
  if ! has_git; then
    echo "skipped: no git, so this tree may itself be an unpacked tarball; its source release is not made once more from one"
    return
  fi
  rm -rf "$copy"
  mkdir "$copy"
  tar -xzf "$folder/snipwell-$version.tar.gz" -C "$copy"
  (cd "$copy/snipwell-$version" &&
    SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH bash scripts/package.sh --source 2>&1) |
    sed 's/^/  copy: /' >"$work/copy.log" ||
    {
      cat "$work/copy.log"
      failed "scripts/package.sh --source failed in the unpacked tarball"
    }
  for file in $(source_release_files); do
    cmp "$folder/$file" "$copy/snipwell-$version/build-release/$file" ||
      {
        cat "$work/copy.log"
        failed "scripts/package.sh --source in the unpacked tarball made another $file"
      }
  done
  rm -rf "$copy"
  ok "in the tarball unpacked without .git, scripts/package.sh --source made the same tarball, Debian source package and source RPM"
}

package_src() {
  local folder="$top/build-src" file
  build_source_release "$folder"
  echo "built the source release in $folder"
  for file in $(source_release_files); do
    cp "$folder/$file" "$work/first-$file"
  done
  build_source_release "$folder"
  for file in $(source_release_files); do
    cmp "$work/first-$file" "$folder/$file" ||
      {
        [ "${file%.tar.gz}" = "$file" ] || show_source_difference "$work/first-$file" "$folder/$file"
        failed "two builds of the source release gave different $file"
      }
  done
  ok "two builds gave the same source tarball, Debian source package and source RPM (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
  test_source_tarball "$folder/snipwell-$version.tar.gz"
  test_debian_source "$folder"
  test_source_rpm "$folder/snipwell-$version-1.src.rpm"
  test_unpacked_copy "$folder"
  release $(for file in $(source_release_files); do echo "$folder/$file"; done)
}
