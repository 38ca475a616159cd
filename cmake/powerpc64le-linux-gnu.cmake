# Cross-builds snipwell for little-endian 64-bit POWER Linux (Debian's
# ppc64el) with the compilers of Debian (g++-powerpc64le-linux-gnu), and runs
# what was built under qemu-user:
#
#   cmake --preset ppc64el && cmake --build --preset ppc64el && ctest --preset ppc64el
#
# What the Linux toolchain files share is in linux-cross.cmake.

set(CMAKE_SYSTEM_PROCESSOR ppc64le)
set(SNIPWELL_CROSS_TRIPLET powerpc64le-linux-gnu)
set(SNIPWELL_CROSS_QEMU qemu-ppc64le)
set(SNIPWELL_DEBIAN_ARCHITECTURE ppc64el)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
