# Installation and packages.
#
#   Linux:   cmake --install puts bin/snipwell and share/man/man1/snipwell.1;
#            cpack -G DEB makes a Debian package of them.
#   Windows: cmake --install puts snipwell.exe, README.md and LICENSE.txt at
#            the top; cpack -G ZIP makes a zip of them.
#
# scripts/package.sh builds both packages and tests them.

set(SNIPWELL_MAINTAINER "snipwell developers <snipwell@example.org>" CACHE
    STRING "The maintainer named in the packages")

if(WIN32)
  install(TARGETS snipwell RUNTIME DESTINATION .)
  install(FILES README.md DESTINATION .)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  include(GNUInstallDirs)
  install(TARGETS snipwell RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # Debian keeps manual pages compressed. -n leaves out the time stamp, so
  # that the same sources give the same package.
  set(snipwell_manual_gz ${CMAKE_CURRENT_BINARY_DIR}/snipwell.1.gz)
  add_custom_command(OUTPUT ${snipwell_manual_gz}
    COMMAND gzip -9 -n -c ${CMAKE_CURRENT_BINARY_DIR}/snipwell.1 > ${snipwell_manual_gz}
    DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/snipwell.1 VERBATIM)
  add_custom_target(snipwell_manual ALL DEPENDS ${snipwell_manual_gz})
  install(FILES ${snipwell_manual_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
  set(CPACK_GENERATOR DEB)
endif()

set(CPACK_PACKAGE_NAME snipwell)
set(CPACK_PACKAGE_VENDOR "snipwell developers")
set(CPACK_PACKAGE_CONTACT "${SNIPWELL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "copy the first or the last bytes of a file")
set(CPACK_PACKAGE_DESCRIPTION
    "snipwell copies a part of a file: its first or its last N bytes, shown
page by page on the console or written to another file. It is meant for
files too large to open, such as logs, disk images and captures.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_FILE_NAME
    "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}")

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SNIPWELL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The dependencies are what dpkg-shlibdeps finds the program linked with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
if(NOT WIN32)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
endif()

include(CPack)
