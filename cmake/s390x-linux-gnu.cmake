# Cross-builds snipwell for IBM Z Linux, the one big-endian target, with the
# compilers of Debian (g++-s390x-linux-gnu), and runs what was built under
# qemu-user:
#
#   cmake --preset s390x && cmake --build --preset s390x && ctest --preset s390x
#
# What the Linux toolchain files share is in linux-cross.cmake.

set(CMAKE_SYSTEM_PROCESSOR s390x)
set(SNIPWELL_CROSS_TRIPLET s390x-linux-gnu)
set(SNIPWELL_CROSS_QEMU qemu-s390x)
set(SNIPWELL_CROSS_BIG_ENDIAN ON)
set(SNIPWELL_DEBIAN_ARCHITECTURE s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
