# How the program (the target snipwell of the top CMakeLists.txt) is linked,
# and what the Windows program carries beside its code.

# The program of the Linux tarballs and RPM packages, which must run on any
# Linux whatever its C library: linked statically, the C library included,
# as a static PIE where the C library has the start files for one (x86-64,
# i386 and arm64 here; not armhf, s390x, ppc64el or riscv64), so that its
# addresses are still random. It loads nothing at run time but, in a locale
# of a character set other than UTF-8, the C library's converter of that set.
# The C++ runtime comes along by itself: -static-libstdc++ (below) is left
# out, as g++ would then link the C library dynamically after it.
option(SNIPWELL_STATIC
       "Link the Linux program statically, the C library included" OFF)
if(SNIPWELL_STATIC)
  if(WIN32 OR SNIPWELL_SANITIZE OR SNIPWELL_FUZZ)
    message(FATAL_ERROR "SNIPWELL_STATIC is for a Linux build without the "
            "sanitizers")
  endif()
  include(CheckLinkerFlag)
  check_linker_flag(CXX -static-pie SNIPWELL_HAS_STATIC_PIE)
  if(SNIPWELL_HAS_STATIC_PIE)
    target_link_options(snipwell PRIVATE -static-pie)
  else()
    target_link_options(snipwell PRIVATE -static)
  endif()
endif()
# Every run starts the program once, and loading libstdc++ at run time is a
# large share of a short run (the start case of bench/bench.sh times one):
# the C++ runtime goes into the program. A distribution that wants the
# shared runtime turns this off. The Windows programs are always linked
# statically (cmake/mingw-w64.cmake), so that the zip needs no DLL.
option(SNIPWELL_STATIC_RUNTIME
       "Link the C++ runtime statically into the Linux program" ON)
if(SNIPWELL_STATIC_RUNTIME AND NOT WIN32 AND NOT SNIPWELL_SANITIZE AND
   NOT SNIPWELL_FUZZ AND NOT SNIPWELL_STATIC)
  target_link_options(snipwell PRIVATE -static-libstdc++ -static-libgcc)
endif()
if(WIN32)
  include(cmake/windows-resource.cmake)
  # No link time in the header: the same sources give the same snipwell.exe.
  target_link_options(snipwell PRIVATE -Wl,--no-insert-timestamp)
endif()
