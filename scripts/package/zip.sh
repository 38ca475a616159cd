# The Windows packager of scripts/package.sh, over scripts/package/common.sh:
#
#   package_zip TARGET   makes and checks the zip of a Windows target of
#                        scripts/targets.sh:
#
#   build-zip/snipwell-<version>-Windows.zip        64-bit Windows
#   build-zip-win32/snipwell-<version>-win32.zip    32-bit Windows
#
# zip_of TARGET sets zip_folder, zip and zip_bits (64 or 32), the build
# folder, the zip and the Windows of a target, for the installer's packager,
# which installs the zip's files.
#
# The 64-bit zip keeps the name it always had; the 32-bit one is named as
# Windows calls its 32-bit system (cmake/packaging.cmake names both). Each
# holds snipwell-<version>/ with snipwell.exe, README.txt and LICENSE.txt.
# The zip is unpacked; its texts must have CR LF line ends and its
# snipwell.exe a version resource and the manifest that makes it long-path
# aware (a 32-bit one also the flag large-address-aware); that snipwell.exe
# is run under wine, in the prefix of the target's test build (build-TARGET/).

build_zip() {
  local folder=$1 toolchain=$2 zip=$3
  configure_package "$folder" "$toolchain"
  make_package "$folder" ZIP "$zip" snipwell
}

# The listings of two zips, with their sizes and time stamps, side by side.
show_zip_difference() {
  diff <(cmake -E tar tvf "$1") <(cmake -E tar tvf "$2") || true
}

# True when every line of the file ends in CR LF.
has_crlf_lines() {
  [ "$(tr -cd '\n' <"$1" | wc -c)" -gt 0 ] &&
    [ "$(grep -c $'\r$' "$1")" -eq "$(tr -cd '\n' <"$1" | wc -c)" ]
}

# The value that follows a name in the version resource, whose texts are in
# UTF-16.
resource_value() {
  strings -el "$1" | grep -x -A1 -F "$2" | sed -n 2p
}

# test_zip ZIP TARGET BITS
test_zip() {
  local zip=$1 target=$2 bits=$3 triplet=${target_triplet[$2]}
  local folder="snipwell-$version" unpacked="$work/zip-$triplet"
  mkdir "$unpacked"
  (cd "$unpacked" && cmake -E tar xf "$zip")
  [ "$(cd "$unpacked" && find . -type f | sort | tr '\n' ' ')" = \
    "./$folder/LICENSE.txt ./$folder/README.txt ./$folder/snipwell.exe " ] ||
    {
      (cd "$unpacked" && find .)
      failed "$(basename "$zip") does not hold just $folder/ with its three files"
    }
  ok "$(basename "$zip") unpacks into $folder/"
  for text in README.txt LICENSE.txt; do
    has_crlf_lines "$unpacked/$folder/$text" || failed "$text has lines without CR LF"
  done
  ok "README.txt and LICENSE.txt have CR LF line ends"
  grep -q -F "Version $version, for $bits-bit Windows" "$unpacked/$folder/README.txt" ||
    failed "README.txt of $(basename "$zip") does not name version $version and $bits-bit Windows"
  ok "README.txt of $(basename "$zip") names version $version and $bits-bit Windows"
  local exe="$unpacked/$folder/snipwell.exe" headers="$work/headers-$triplet.txt"
  # The headers go to a file first: grep -q would end the pipe early, and
  # objdump's failure to write the rest would fail the check.
  "$triplet-objdump" -p "$exe" >"$headers"
  grep -q 'Entry: ID: 0x000010,' "$headers" ||
    failed "snipwell.exe has no version resource"
  [ "$(resource_value "$exe" ProductName)" = snipwell ] &&
    [ "$(resource_value "$exe" FileVersion)" = "$version" ] &&
    [ "$(resource_value "$exe" ProductVersion)" = "$version" ] ||
    {
      strings -el "$exe"
      failed "the version resource does not name snipwell $version"
    }
  ok "snipwell.exe of $(basename "$zip") has the version resource of snipwell $version"
  # The application manifest is resource 1 of type RT_MANIFEST (24), and
  # says that the program takes long names.
  grep -q 'Entry: ID: 0x000018,' "$headers" &&
    grep -a -q -F '<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true</longPathAware>' "$exe" ||
    failed "snipwell.exe has no manifest that makes it long-path aware"
  ok "snipwell.exe of $(basename "$zip") has its manifest, long-path aware"
  if [ "$bits" = 32 ]; then
    grep -q -i 'large address aware' "$headers" ||
      failed "the 32-bit snipwell.exe is not large-address-aware"
    ok "the 32-bit snipwell.exe is large-address-aware"
  fi
  . "$top/scripts/wine-environment.sh" "$top/build-$target"
  boot_wine_prefix
  (cd "$unpacked/$folder" && wine snipwell.exe help </dev/null >"$work/help-windows.txt")
  wineserver -k || true
  expect_help "$work/help-windows.txt" "snipwell.exe from $(basename "$zip")"
  ok "snipwell.exe from $(basename "$zip") runs"
}

zip_of() {
  if [ "$(toolchain_value "$(toolchain_file "$1")" CMAKE_SYSTEM_PROCESSOR)" = i686 ]; then
    zip_bits=32
    zip_folder="$top/build-zip-win32"
    zip="$zip_folder/snipwell-$version-win32.zip"
  else
    zip_bits=64
    zip_folder="$top/build-zip"
    zip="$zip_folder/snipwell-$version-Windows.zip"
  fi
}

package_zip() {
  local target=$1 toolchain
  toolchain=$(toolchain_file "$target")
  zip_of "$target"
  build_zip "$zip_folder" "$toolchain" "$zip"
  echo "built $zip"
  check_reproducible "$zip" show_zip_difference build_zip "$zip_folder" "$toolchain" "$zip"
  test_zip "$zip" "$target" "$zip_bits"
  release "$zip"
}
