# Read by cpack (CPACK_PROJECT_CONFIG_FILE) in a Linux build for another
# processor, whose Debian package cannot have its dependencies found by
# dpkg-shlibdeps: that needs the target's C library installed as a package
# of the target's architecture, and the cross tree's copy is not one. The
# program needs no library but the C library (libstdc++ and libgcc are in
# it), so the dependency is libc6 at the newest version of the C library's
# symbols that the program uses. Any other library fails the packaging.

if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_SNIPWELL_CROSS_OBJDUMP)
  execute_process(
    COMMAND ${CPACK_SNIPWELL_CROSS_OBJDUMP} -p -T ${CPACK_SNIPWELL_PROGRAM}
    OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "NEEDED +[^\n]+" needed "${dump}")
  foreach(library IN LISTS needed)
    if(NOT library MATCHES "NEEDED +(libc\\.so\\.6|libm\\.so\\.6|ld[-a-z0-9_.]*\\.so\\.[0-9]+)$")
      message(FATAL_ERROR "The program needs ${library}, and only the C "
              "library is known to its package")
    endif()
  endforeach()
  string(REGEX MATCHALL "\\(GLIBC_[0-9.]+\\)" versions "${dump}")
  set(newest 2.0)
  foreach(version IN LISTS versions)
    string(REGEX REPLACE "[()]|GLIBC_" "" version "${version}")
    if(version VERSION_GREATER newest)
      set(newest ${version})
    endif()
  endforeach()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${newest})")
endif()
