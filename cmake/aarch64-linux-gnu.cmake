# Cross-builds snipwell for 64-bit ARM Linux with the compilers of Debian
# (g++-aarch64-linux-gnu), and runs what was built under qemu's user-mode
# emulator (qemu-user), which needs no registration with the kernel:
#
#   cmake -S . -B build-aarch64 \
#         -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#   cmake --build build-aarch64
#   ctest --test-dir build-aarch64
#
# The programs load the C library and libstdc++ of the target from Debian's
# cross tree, which qemu takes as the root for the target's own files.

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(SNIPWELL_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${SNIPWELL_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${SNIPWELL_CROSS_TRIPLET}-g++)

# Libraries and headers come from the cross tree only; programs that run
# during the build are those of the build machine.
set(SNIPWELL_CROSS_ROOT /usr/${SNIPWELL_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH ${SNIPWELL_CROSS_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The emulator that ctest and the test discovery run the target's programs
# with. -L names the root under which qemu finds the target's dynamic loader
# and libraries.
find_program(SNIPWELL_QEMU qemu-aarch64)
if(SNIPWELL_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SNIPWELL_QEMU} -L ${SNIPWELL_CROSS_ROOT})
endif()
