# What the two Windows toolchain files of cmake/ have in common: the
# mingw-w64 cross compilers of Debian for one processor, static programs, and
# wine to run them. A toolchain file sets these and then includes this file:
#
#   CMAKE_SYSTEM_PROCESSOR  x86_64 or i686
#   SNIPWELL_MINGW_TRIPLET  x86_64-w64-mingw32 or i686-w64-mingw32
#   SNIPWELL_MINGW_LINK     linker options of its own for every program
#
# The programs are linked statically, so they need no DLL beyond those of
# Windows itself. Wine gets a prefix of its own inside the build folder and is
# kept quiet; it is needed only to run tests, not to build.

set(CMAKE_SYSTEM_NAME Windows)

# The compilers with the POSIX thread model: GoogleTest needs std::mutex,
# which the win32 thread model of GCC 12 lacks. The program itself starts no
# thread, and the thread library is linked in statically.
set(CMAKE_C_COMPILER ${SNIPWELL_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SNIPWELL_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${SNIPWELL_MINGW_TRIPLET}-windres)

# Libraries and headers come from the mingw-w64 tree only; programs that run
# during the build are those of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${SNIPWELL_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libstdc++, libgcc and the thread library go into each program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static ${SNIPWELL_MINGW_LINK}")

# The emulator that ctest and the test discovery run Windows programs with,
# and the environment of every Windows program of the tests, which
# e2e/windows/ gives the end-to-end tests as well: the settings of
# cmake/wine.env, which the scripts take too (scripts/wine-environment.sh),
# with the prefix in this build folder. Debian's wine starts a 64-bit
# program with wine64 and a 32-bit one with wine32.
find_program(SNIPWELL_WINE NAMES wine wine64)
if(SNIPWELL_WINE)
  file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/wine.env SNIPWELL_WINE_ENVIRONMENT
       REGEX "^[A-Z]+=")
  list(TRANSFORM SNIPWELL_WINE_ENVIRONMENT REPLACE "^WINEPREFIX="
       "WINEPREFIX=${CMAKE_BINARY_DIR}/")
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env ${SNIPWELL_WINE_ENVIRONMENT} ${SNIPWELL_WINE})
endif()
