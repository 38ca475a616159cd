# Cross-builds snipwell for 32-bit x86 Linux (Debian's i386) with the
# compilers of Debian (g++-i686-linux-gnu), and runs what was built on this
# machine's own x86-64 kernel, through the target's dynamic loader:
#
#   cmake --preset i386 && cmake --build --preset i386 && ctest --preset i386
#
# What the Linux toolchain files share is in linux-cross.cmake.

set(CMAKE_SYSTEM_PROCESSOR i686)
set(SNIPWELL_CROSS_TRIPLET i686-linux-gnu)
set(SNIPWELL_CROSS_LOADER ld-linux.so.2)
set(SNIPWELL_DEBIAN_ARCHITECTURE i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
