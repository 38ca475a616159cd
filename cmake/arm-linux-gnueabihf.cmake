# Cross-builds snipwell for 32-bit ARM Linux with hardware floating point
# (Debian's armhf), with the compilers of Debian (g++-arm-linux-gnueabihf),
# and runs what was built under qemu-user:
#
#   cmake --preset armhf && cmake --build --preset armhf && ctest --preset armhf
#
# What the Linux toolchain files share is in linux-cross.cmake.

set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(SNIPWELL_CROSS_TRIPLET arm-linux-gnueabihf)
set(SNIPWELL_CROSS_QEMU qemu-arm)
set(SNIPWELL_DEBIAN_ARCHITECTURE armhf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
