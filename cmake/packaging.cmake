# Installation and packages.
#
#   Linux:   cmake --install puts bin/snipwell (the component "program"),
#            share/man/man1/snipwell.1.gz ("manual"),
#            share/doc/snipwell/copyright and changelog.gz and the lintian
#            override share/lintian/overrides/snipwell ("debian", the files
#            of debian/ and the changelog that a Debian package carries),
#            and the completions of bash, zsh and fish ("completion"):
#            share/bash-completion/completions/snipwell,
#            share/zsh/vendor-completions/_snipwell (or where
#            SNIPWELL_ZSH_COMPLETION_DIR says) and
#            share/fish/vendor_completions.d/snipwell.fish. The Debian
#            package (debian/rules) installs them all; the RPM package
#            (snipwell.spec) and the Linux tarball take the components
#            program, manual and completion, and the RPM package of the
#            static program (doc/snipwell-static.spec.in, configured here
#            with the version and the changelog) installs what the tarball
#            holds.
#   Windows: cmake --install puts snipwell.exe, README.txt and LICENSE.txt in
#            a folder snipwell-<version>; cpack -G ZIP makes a zip of it,
#            snipwell-<version>-Windows.zip for x86-64 (the name it has
#            always had) and snipwell-<version>-win32.zip for i686, the name
#            by which Windows itself calls the 32-bit system.
#
# scripts/package.sh builds the packages and tests them.

set(SNIPWELL_MAINTAINER "snipwell developers <snipwell@example.org>" CACHE
    STRING "The maintainer named in the Windows packages")

if(WIN32)
  # A Windows user unpacks the zip into a folder of its own, and reads texts
  # with Windows line ends.
  set(snipwell_folder snipwell-${PROJECT_VERSION})
  set(snipwell_readme ${CMAKE_CURRENT_BINARY_DIR}/README.txt)
  set(snipwell_license ${CMAKE_CURRENT_BINARY_DIR}/LICENSE.txt)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(snipwell_windows "32-bit Windows, which 64-bit Windows runs too")
  else()
    set(snipwell_windows "64-bit Windows")
  endif()
  configure_file(doc/windows-readme.txt ${snipwell_readme} @ONLY
                 NEWLINE_STYLE CRLF)
  configure_file(LICENSE ${snipwell_license} @ONLY NEWLINE_STYLE CRLF)
  install(TARGETS snipwell RUNTIME DESTINATION ${snipwell_folder})
  install(FILES ${snipwell_readme} ${snipwell_license}
          DESTINATION ${snipwell_folder})
  set(CPACK_GENERATOR ZIP)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
else()
  include(GNUInstallDirs)
  install(TARGETS snipwell RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
          COMPONENT program)
  # The compiler's identification in .comment is of no use in a package,
  # and strip keeps it.
  install(CODE "
    execute_process(
      COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/snipwell\"
      COMMAND_ERROR_IS_FATAL ANY)" COMPONENT program)
  # Debian keeps manual pages and changelogs compressed. -n leaves out the
  # name and time stamp, so that the same sources give the same package.
  set(snipwell_changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog)
  configure_file(doc/changelog ${snipwell_changelog} @ONLY)
  set(snipwell_compressed "")
  foreach(text snipwell.1 changelog)
    set(compressed ${CMAKE_CURRENT_BINARY_DIR}/${text}.gz)
    add_custom_command(OUTPUT ${compressed}
      COMMAND gzip -9 -n -c ${CMAKE_CURRENT_BINARY_DIR}/${text} > ${compressed}
      DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/${text} VERBATIM)
    list(APPEND snipwell_compressed ${compressed})
  endforeach()
  add_custom_target(snipwell_manual ALL DEPENDS ${snipwell_compressed})
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/snipwell.1.gz
          DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT manual)
  # The copyright file, the changelog and the lintian overrides of the
  # Debian package (debian/), where Debian keeps them.
  install(FILES debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR}
          COMPONENT debian)
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT debian)
  install(FILES debian/snipwell.lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
          RENAME snipwell COMPONENT debian)
  # Each shell's completion where that shell looks for it under the prefix
  # /usr: bash-completion and fish also under every data folder of
  # XDG_DATA_DIRS (/usr/local/share among them), zsh only on its fpath,
  # which is vendor-completions on Debian and site-functions on most other
  # systems and under /usr/local.
  set(SNIPWELL_ZSH_COMPLETION_DIR ${CMAKE_INSTALL_DATAROOTDIR}/zsh/vendor-completions
      CACHE STRING "Where the zsh completion is installed, under the prefix")
  install(FILES completion/snipwell.bash
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/bash-completion/completions
          RENAME snipwell COMPONENT completion)
  install(FILES completion/_snipwell DESTINATION ${SNIPWELL_ZSH_COMPLETION_DIR}
          COMPONENT completion)
  install(FILES completion/snipwell.fish
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/fish/vendor_completions.d
          COMPONENT completion)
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
# The build recipe of the RPM package of the static program
# (doc/snipwell-static.spec.in), with the version, the description and the
# changelog.
if(NOT WIN32)
  include(cmake/rpm-changelog.cmake)
  file(READ ${snipwell_changelog} snipwell_changelog_text)
  snipwell_rpm_changelog("${snipwell_changelog_text}" SNIPWELL_RPM_CHANGELOG)
  configure_file(doc/snipwell-static.spec.in
                 ${CMAKE_CURRENT_BINARY_DIR}/snipwell-static.spec @ONLY)
endif()
set(snipwell_package_system ${CMAKE_SYSTEM_NAME})
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(snipwell_package_system win32)
endif()
set(CPACK_PACKAGE_FILE_NAME
    "${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-${snipwell_package_system}")

set(CPACK_STRIP_FILES ON)
if(WIN32)
  include(CPack)
endif()
