# Cross-builds snipwell for 64-bit ARM Linux with the compilers of Debian
# (g++-aarch64-linux-gnu), and runs what was built under qemu's user-mode
# emulator (qemu-user), which needs no registration with the kernel:
#
#   cmake --preset aarch64 && cmake --build --preset aarch64 && ctest --preset aarch64
#
# What the Linux toolchain files share is in linux-cross.cmake.

set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(SNIPWELL_CROSS_TRIPLET aarch64-linux-gnu)
set(SNIPWELL_CROSS_QEMU qemu-aarch64)
set(SNIPWELL_DEBIAN_ARCHITECTURE arm64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
