# The environment in which the scripts run Windows programs under wine, to be
# sourced with $top set to the top of the source tree: the prefix of the
# Windows build, made when missing, kept quiet, and kept from asking to
# install Mono and Gecko, which no program here uses. These are the settings
# that cmake/mingw-w64-x86_64.cmake gives ctest for build-windows/.
export WINEPREFIX="$top/build-windows/wineprefix" WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
