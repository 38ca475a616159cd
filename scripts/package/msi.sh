# The Windows installer packager of scripts/package.sh, over
# scripts/package/common.sh and the zip packager (zip.sh), which must have
# made the zip of the same target first:
#
#   package_msi TARGET   makes and checks the installer of a Windows target
#                        of scripts/targets.sh:
#
#   build-msi/snipwell-<version>-x64.msi       64-bit Windows
#   build-msi-x86/snipwell-<version>-x86.msi   32-bit Windows, or any
#
# wixl (msitools) makes it from doc/snipwell.wxs with the files of the zip.
# msibuild then adds what wixl does not know: the Environment table of
# doc/snipwell-environment.idt, whose one row puts the folder at the end of
# the system PATH ("=-*PATH": set at the installation, removed at the
# uninstall, of the system; "[~];[INSTALLDIR]": appended to the value there),
# and the two standard actions that serve it, where WiX puts them in the
# installation's sequence: RemoveEnvironmentStrings (3300) and
# WriteEnvironmentStrings (5200).
#
# wixl 0.101 does not make the same file twice by itself: it writes the
# time of its run into the summary information (created, last saved),
# whatever SOURCE_DATE_EPOCH says, and a random package code (the revision
# number). So wixl and msibuild run under faketime at SOURCE_DATE_EPOCH, and
# msibuild sets the package code; then two builds are the same byte for
# byte. The codes are UUIDs made from names (version 5) in the namespace of
# the upgrade code: the product code from the version and the processor,
# the package code from those and SOURCE_DATE_EPOCH, so that each commit's
# installer is a package of its own.
#
# The checks: msiinfo shows the tables that carry the product's name,
# version, upgrade code and per-machine installation (Property), the major
# upgrade (Upgrade), the PATH entry (Environment, InstallExecuteSequence) and
# the files. Then under wine, in a prefix of its own made afresh: msiexec /i
# /qn installs the zip's files into Program Files\snipwell (on 64-bit wine
# the 32-bit installer into Program Files (x86)\snipwell), the system PATH
# ends with that folder, a new cmd /c, started in a folder without
# snipwell.exe, finds snipwell.exe through PATH and shows its help, and the
# uninstall entry (Apps & features) names snipwell and its version; msiexec
# /x /qn removes the folder and the PATH entry, and a new cmd no longer finds
# snipwell.exe. (wine leaves the ";" before the removed entry: the PATH is
# the one before the installation, but for that.)

upgrade_code=$(sed -n 's/.*UpgradeCode="\([0-9a-f-]*\)".*/\1/p' "$top/doc/snipwell.wxs")

# name_uuid NAME: the UUID of version 5 (SHA-1) of NAME in the namespace of
# the upgrade code (RFC 4122).
name_uuid() {
  local hash
  hash=$({
    printf "$(echo "${upgrade_code//-/}" | sed 's/../\\x&/g')"
    printf '%s' "$1"
  } | sha1sum)
  printf '%s-%s-5%s-%02x%s-%s\n' "${hash:0:8}" "${hash:8:4}" "${hash:13:3}" \
    $(((0x${hash:16:2} & 0x3f) | 0x80)) "${hash:18:2}" "${hash:20:12}"
}

# Runs a command with the clock at SOURCE_DATE_EPOCH.
at_source_date() {
  TZ=UTC faketime -f "$(TZ=UTC date -d "@$SOURCE_DATE_EPOCH" '+%Y-%m-%d %H:%M:%S')" "$@"
}

# build_msi FOLDER ARCH MSI: the files of zip_of's zip.
build_msi() {
  local folder=$1 arch=$2 msi=$3 files="$1/files"
  rm -rf "$folder"
  mkdir -p "$files"
  (cd "$files" && cmake -E tar xf "$zip")
  local source="$files/snipwell-$version"
  touch -d "@$SOURCE_DATE_EPOCH" "$source"/*
  # wixl takes the names of the files relative to the folder it runs in,
  # and refuses absolute ones.
  (cd "$source" && at_source_date wixl -a "$arch" -D Arch="$arch" \
    -D Version="$version" -D Description="$description" \
    -D ProductCode="$(name_uuid "product $version $arch")" \
    -o "$msi" "$top/doc/snipwell.wxs") ||
    failed "wixl made no $(basename "$msi")"
  local summary="$work/summary.txt"
  msiinfo suminfo "$msi" >"$summary"
  at_source_date msibuild "$msi" -s "$(sed -n 's/^Subject: //p' "$summary")" \
    "$(sed -n 's/^Author: //p' "$summary")" \
    "$(sed -n 's/^Template: //p' "$summary")" \
    "{$(name_uuid "package $version $arch $SOURCE_DATE_EPOCH")}"
  at_source_date msibuild "$msi" -i "$top/doc/snipwell-environment.idt"
  local action
  for action in "RemoveEnvironmentStrings 3300" "WriteEnvironmentStrings 5200"; do
    at_source_date msibuild "$msi" -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`) VALUES ('${action% *}', ${action#* })"
  done
}

# The tables of an installer, one a file, as msiinfo exports them.
export_tables() {
  local msi=$1 into=$2 table
  mkdir -p "$into"
  for table in Property Upgrade Environment InstallExecuteSequence File Directory Component; do
    msiinfo export "$msi" "$table" | tr -d '\r' >"$into/$table"
  done
}

show_msi_difference() {
  export_tables "$1" "$work/first-tables"
  export_tables "$2" "$work/second-tables"
  diff <(msiinfo suminfo "$1") <(msiinfo suminfo "$2") || true
  diff -r "$work/first-tables" "$work/second-tables" || true
}

# has_rows TABLE_FILE ROW...: each row, its columns separated by tabs, is in
# the exported table.
has_rows() {
  local table=$1 row
  shift
  for row in "$@"; do
    grep -q -x -F "$row" "$table" || return 1
  done
}

# check_msi_tables MSI ARCH
check_msi_tables() {
  local msi=$1 arch=$2 tables="$work/tables-$2" name program_files=ProgramFilesFolder
  name=$(basename "$msi")
  [ "$arch" = x86 ] || program_files=ProgramFiles64Folder
  export_tables "$msi" "$tables"
  msiinfo suminfo "$msi"
  cat "$tables/Property" "$tables/Upgrade" "$tables/Environment"
  local code="{${upgrade_code^^}}" tab=$'\t'
  has_rows "$tables/Property" "ProductName${tab}snipwell" \
    "ProductVersion$tab$version" "UpgradeCode$tab{$upgrade_code}" \
    "Manufacturer${tab}snipwell developers" "ALLUSERS${tab}1" ||
    failed "the Property table of $name lacks the name, version, upgrade code or per-machine installation"
  has_rows "$tables/Upgrade" \
    "$code$tab$tab$version$tab${tab}1$tab${tab}WIX_UPGRADE_DETECTED" \
    "$code$tab$version$tab$tab${tab}2$tab${tab}WIX_DOWNGRADE_DETECTED" ||
    failed "the Upgrade table of $name does not replace an earlier version"
  has_rows "$tables/Environment" "Path$tab=-*PATH$tab[~];[INSTALLDIR]${tab}Program" &&
    has_rows "$tables/InstallExecuteSequence" \
      "RemoveEnvironmentStrings$tab${tab}3300" "WriteEnvironmentStrings$tab${tab}5200" ||
    failed "$name does not put its folder on the system PATH"
  has_rows "$tables/Directory" "INSTALLDIR$tab$program_files${tab}snipwell" &&
    [ "$(cut -f 3 "$tables/File" | tail -n +4 | sort | tr '\n' ' ')" = \
      "LICENSE.txt README.txt snipwell.exe " ] ||
    failed "$name does not install snipwell.exe, README.txt and LICENSE.txt into $program_files\\snipwell"
  ok "$name is snipwell $version, per machine, upgrade code {$upgrade_code}, installs three files into $program_files\\snipwell and puts it on the system PATH"
}

# The system PATH of the wine prefix, as the registry holds it.
system_path() {
  wine reg query 'HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment' \
    /v PATH 2>/dev/null | tr -d '\r' | sed -n 's/^ *PATH *REG_[A-Z_]*SZ *//p'
}

# A value of the uninstall entry of a product, in either registry view.
uninstall_value() {
  local key="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{$1}" view
  for view in 64 32; do
    wine reg query "$key" /v "$2" "/reg:$view" 2>/dev/null | tr -d '\r' |
      sed -n "s/^ *$2 *REG_SZ *//p" | grep . && return
  done
  return 0
}

# Runs snipwell.exe through a new cmd, in a folder without it.
help_through_path() {
  mkdir -p "$work/elsewhere"
  (cd "$work/elsewhere" && wine cmd /c snipwell.exe help </dev/null >"$1" 2>/dev/null) || true
}

# test_msi MSI ARCH FOLDER
test_msi() {
  local msi=$1 arch=$2 folder=$3 name
  name=$(basename "$msi")
  . "$top/scripts/wine-environment.sh" "$folder"
  boot_wine_prefix
  local program_files="Program Files"
  if [ "$arch" = x86 ] && [ -d "$WINEPREFIX/drive_c/Program Files (x86)" ]; then
    program_files="Program Files (x86)"
  fi
  local installed="$WINEPREFIX/drive_c/$program_files/snipwell"
  local entry="C:\\$program_files\\snipwell\\" before after
  before=$(system_path)
  wine msiexec /i "$(winepath -w "$msi")" /qn || failed "msiexec did not install $name"
  local file
  for file in snipwell.exe README.txt LICENSE.txt; do
    cmp "$installed/$file" "$folder/files/snipwell-$version/$file" ||
      failed "$name did not install the zip's $file into $program_files\\snipwell"
  done
  after=$(system_path)
  [ "$after" = "$before;$entry" ] ||
    failed "the system PATH after installing $name is \"$after\", not \"$before;$entry\""
  ok "msiexec /i /qn installed $name into C:\\$program_files\\snipwell and put it at the end of the system PATH"
  help_through_path "$work/help-msi.txt"
  expect_help "$work/help-msi.txt" "snipwell.exe found through PATH by a new cmd"
  ok "a new cmd /c finds snipwell.exe of $name through PATH and runs it"
  local product
  product=$(msiinfo export "$msi" Property | tr -d '\r' | sed -n 's/^ProductCode\t{\(.*\)}$/\1/p')
  [ "$(uninstall_value "$product" DisplayName)" = snipwell ] &&
    [ "$(uninstall_value "$product" DisplayVersion)" = "$version" ] ||
    failed "the uninstall entry of $name does not show snipwell $version"
  ok "the uninstall entry of $name (Apps & features) shows snipwell $version"
  wine msiexec /x "$(winepath -w "$msi")" /qn || failed "msiexec did not uninstall $name"
  [ ! -e "$installed" ] || failed "uninstalling $name left $installed"
  after=$(system_path)
  [ "${after%;}" = "$before" ] ||
    failed "the system PATH after uninstalling $name is \"$after\", not \"$before\""
  help_through_path "$work/help-msi.txt"
  [ "$(head -c ${#help_start} "$work/help-msi.txt")" != "$help_start" ] ||
    failed "a new cmd still finds snipwell.exe after uninstalling $name"
  wineserver -k || true
  ok "msiexec /x /qn removed the folder of $name and its PATH entry"
}

package_msi() {
  local target=$1 arch folder
  zip_of "$target"
  [ -f "$zip" ] || failed "no $zip: the zip packager makes it first"
  if [ "$zip_bits" = 64 ]; then
    arch=x64
    folder="$top/build-msi"
  else
    arch=x86
    folder="$top/build-msi-x86"
  fi
  local msi="$folder/snipwell-$version-$arch.msi"
  build_msi "$folder" "$arch" "$msi"
  echo "built $msi"
  check_reproducible "$msi" show_msi_difference build_msi "$folder" "$arch" "$msi"
  check_msi_tables "$msi" "$arch"
  test_msi "$msi" "$arch" "$folder"
  release "$msi"
}
