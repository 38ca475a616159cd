# What every Linux toolchain file of cmake/ has in common: the cross
# compilers of Debian for one target (g++-<triplet>), the target's libraries
# and headers from Debian's cross tree /usr/<triplet>, and the emulator that
# ctest and the test discovery run the target's programs with. A toolchain
# file sets these and then includes this file:
#
#   CMAKE_SYSTEM_PROCESSOR   the target's processor, as its uname -m names it
#   SNIPWELL_CROSS_TRIPLET   the Debian triplet, e.g. aarch64-linux-gnu
#   SNIPWELL_CROSS_QEMU      the qemu-user emulator of the target, e.g.
#                            qemu-aarch64; or, instead,
#   SNIPWELL_CROSS_LOADER    the target's dynamic loader in the cross tree,
#                            for a target whose programs this machine's kernel
#                            runs itself (i386 on x86-64)
#   SNIPWELL_CROSS_BIG_ENDIAN  ON for a big-endian target: the locale files of
#                            this machine are little-endian, so the build
#                            makes a big-endian C.UTF-8 for the tests
#
# qemu -L names the root under which qemu finds the target's dynamic loader
# and libraries. The loader of a target that runs natively is started with
# the program as its argument and --library-path naming the cross tree's
# libraries, so that nothing needs installing into the build machine's /lib.
# (qemu-i386 hangs in pthread_create of a dynamically linked i386 program,
# so it is not used for i386.)

set(CMAKE_SYSTEM_NAME Linux)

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

if(SNIPWELL_CROSS_LOADER)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${SNIPWELL_CROSS_ROOT}/lib/${SNIPWELL_CROSS_LOADER}
      --library-path ${SNIPWELL_CROSS_ROOT}/lib)
else()
  find_program(SNIPWELL_QEMU ${SNIPWELL_CROSS_QEMU})
  if(SNIPWELL_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${SNIPWELL_QEMU} -L ${SNIPWELL_CROSS_ROOT})
  endif()
endif()
