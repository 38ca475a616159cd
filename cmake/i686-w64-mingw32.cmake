# Cross-builds snipwell for 32-bit Windows with the mingw-w64 compilers of
# Debian (g++-mingw-w64-i686), and runs what was built under the 32-bit wine
# (wine32):
#
#   cmake --preset windows-i686 && cmake --build --preset windows-i686 &&
#   ctest --preset windows-i686
#
# Every program is large-address-aware: a 32-bit Windows program gets 2 GB of
# address space without it, and up to 4 GB with it (on 64-bit Windows, or 3 GB
# on a 32-bit Windows started so), which a part of 1 to 1.9 GB needs. What
# the two Windows toolchain files share is in mingw-w64.cmake.

set(CMAKE_SYSTEM_PROCESSOR i686)
set(SNIPWELL_MINGW_TRIPLET i686-w64-mingw32)
set(SNIPWELL_MINGW_LINK "-Wl,--large-address-aware")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
