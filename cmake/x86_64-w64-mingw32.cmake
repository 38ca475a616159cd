# Cross-builds snipwell for 64-bit Windows with the mingw-w64 compilers of
# Debian (g++-mingw-w64-x86-64), and runs what was built under wine:
#
#   cmake --preset windows && cmake --build --preset windows &&
#   ctest --preset windows
#
# What the two Windows toolchain files share is in mingw-w64.cmake.

set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(SNIPWELL_MINGW_TRIPLET x86_64-w64-mingw32)
set(SNIPWELL_MINGW_LINK "")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
