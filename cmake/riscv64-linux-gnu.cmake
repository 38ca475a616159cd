# Cross-builds snipwell for 64-bit RISC-V Linux with the compilers of Debian
# (g++-riscv64-linux-gnu), and runs what was built under qemu-user:
#
#   cmake --preset riscv64 && cmake --build --preset riscv64 && ctest --preset riscv64
#
# What the Linux toolchain files share is in linux-cross.cmake.

set(CMAKE_SYSTEM_PROCESSOR riscv64)
set(SNIPWELL_CROSS_TRIPLET riscv64-linux-gnu)
set(SNIPWELL_CROSS_QEMU qemu-riscv64)
set(SNIPWELL_DEBIAN_ARCHITECTURE riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
