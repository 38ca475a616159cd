# Writes, or checks, the files of the source release that carry the version
# and the history, from the two places where they are written once: the
# version of project() in CMakeLists.txt and the changelog doc/changelog
# (Debian's form, its newest entry's version written @PROJECT_VERSION@):
#
#   debian/changelog   doc/changelog with that version and the Debian
#                      revision of the source package, 1: "snipwell (0.1.0-1)"
#   snipwell.spec      its Version: line, and its %changelog, the entries of
#                      doc/changelog in RPM's form (cmake/rpm-changelog.cmake)
#
#   cmake -P cmake/release-files.cmake              writes them
#   cmake -DCHECK=ON -P cmake/release-files.cmake   fails, naming them,
#                                                   unless they are current
#
# scripts/package.sh runs the check before it makes the source release.

cmake_minimum_required(VERSION 3.22)
get_filename_component(top ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
include(${CMAKE_CURRENT_LIST_DIR}/rpm-changelog.cmake)

file(STRINGS ${top}/CMakeLists.txt project_line REGEX "^project\\(snipwell ")
if(NOT project_line MATCHES "VERSION ([0-9.]+)")
  message(FATAL_ERROR "No version in CMakeLists.txt's project()")
endif()
set(PROJECT_VERSION ${CMAKE_MATCH_1})

file(READ ${top}/doc/changelog changelog)
string(CONFIGURE "${changelog}" changelog @ONLY)
# Every entry's version gains the Debian revision.
string(REGEX REPLACE "(^|\n)snipwell \\(([^)-]+)\\)" "\\1snipwell (\\2-1)"
       debian_changelog "${changelog}")

snipwell_rpm_changelog("${changelog}" rpm_changelog)
file(READ ${top}/snipwell.spec spec)
string(REGEX REPLACE "\nVersion:( *)[^\n]*" "\nVersion:\\1${PROJECT_VERSION}"
       spec "${spec}")
string(FIND "${spec}" "\n%changelog\n" at)
if(at EQUAL -1)
  message(FATAL_ERROR "snipwell.spec has no %changelog")
endif()
string(SUBSTRING "${spec}" 0 ${at} spec)
string(APPEND spec "\n%changelog\n${rpm_changelog}\n")

set(stale "")
foreach(pair "debian/changelog;debian_changelog" "snipwell.spec;spec")
  list(GET pair 0 file)
  list(GET pair 1 variable)
  set(current "")
  if(EXISTS ${top}/${file})
    file(READ ${top}/${file} current)
  endif()
  if(NOT current STREQUAL ${variable})
    if(CHECK)
      list(APPEND stale ${file})
    else()
      file(WRITE ${top}/${file} "${${variable}}")
      message(STATUS "Wrote ${file}")
    endif()
  endif()
endforeach()
if(stale)
  list(JOIN stale " and " stale)
  message(FATAL_ERROR "${stale} not those of doc/changelog and project(): "
          "cmake -P cmake/release-files.cmake writes them")
endif()
