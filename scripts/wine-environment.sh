# The environment in which the scripts run Windows programs under wine, to be
# sourced with $top set to the top of the source tree, and the build folder
# as its argument (build-windows/ when none is given): the settings of
# cmake/wine.env, which the toolchain files give ctest too, with the prefix
# in that build folder, made when missing.
#
# It also defines boot_wine_prefix, which starts one wine server for the
# prefix that serves every later program until `wineserver -k` (a wine
# program then starts in well under a tenth of a second instead of more than
# half a second), sets the prefix up and starts wine's helper processes (some
# seconds when the prefix is new), their output going to wineboot.log in the
# build folder; started by a test instead, they would hold its output pipe
# open for as long as the server runs. A prefix that an earlier wine made may
# not boot under the wine installed now (installing wine32 changes it): such a
# prefix is removed and made anew.
wine_build="${1:-$top/build-windows}"
while IFS= read -r setting; do
  case "$setting" in
    WINEPREFIX=*) setting="WINEPREFIX=$wine_build/${setting#WINEPREFIX=}" ;;
  esac
  export "$setting"
done < <(grep -E '^[A-Z]+=' "$top/cmake/wine.env")
unset setting
mkdir -p "$WINEPREFIX"

# True when wine boots the prefix and runs a program in it, in time.
wine_prefix_boots() {
  timeout 300 wine wineboot.exe --init >>"$wine_build/wineboot.log" 2>&1 &&
    [ "$(timeout 120 wine cmd.exe /c echo booted 2>>"$wine_build/wineboot.log" |
      tr -d '\r')" = booted ]
}

boot_wine_prefix() {
  : >"$wine_build/wineboot.log"
  wineserver -p || true # 2 when a server for this prefix is running already.
  wine_prefix_boots && return 0
  echo "the wine prefix $WINEPREFIX does not boot: it is made anew"
  wineserver -k 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  wineserver -p || true
  wine_prefix_boots || {
    cat "$wine_build/wineboot.log"
    echo "wine does not boot a new prefix $WINEPREFIX"
    return 1
  }
}
