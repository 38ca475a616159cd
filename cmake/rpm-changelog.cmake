# The changelog of the RPM packages, made from the Debian changelog
# (doc/changelog with its version), so that the history is written once. An entry of the
# Debian form
#
#   snipwell (0.1.0) unstable; urgency=medium
#
#     * A change,
#       on two lines.
#
#    -- Name <address>  Thu, 24 Dec 2026 12:00:00 +0000
#
# becomes, with the release that snipwell.spec gives (1):
#
#   * Thu Dec 24 2026 Name <address> - 0.1.0-1
#   - A change,
#     on two lines.
#
# snipwell_rpm_changelog(DEBIAN_CHANGELOG VARIABLE) sets VARIABLE to the
# entries of the text DEBIAN_CHANGELOG, newest first as there.

function(snipwell_rpm_changelog debian_changelog variable)
  string(REPLACE ";" "\\;" lines "${debian_changelog}")
  string(REPLACE "\n" ";" lines "${lines}")
  set(entries "")
  set(items "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^snipwell \\(([^)]+)\\)")
      set(version ${CMAKE_MATCH_1})
    elseif(line MATCHES "^  \\* (.*)$")
      string(APPEND items "- ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^    (.*)$")
      string(APPEND items "  ${CMAKE_MATCH_1}\n")
    elseif(line MATCHES "^ -- (.*)  ([A-Z][a-z][a-z]), ([0-9]+) ([A-Z][a-z][a-z]) ([0-9]+) ")
      # The matches first: every later MATCHES sets them anew.
      set(header "${CMAKE_MATCH_2} ${CMAKE_MATCH_4} @day@ ${CMAKE_MATCH_5}")
      string(APPEND header " ${CMAKE_MATCH_1} - ${version}-1")
      set(day ${CMAKE_MATCH_3})
      if(day MATCHES "^[0-9]$")
        set(day "0${day}")
      endif()
      string(REPLACE "@day@" "${day}" header "${header}")
      if(entries)
        string(APPEND entries "\n")
      endif()
      string(APPEND entries "* ${header}\n${items}")
      set(items "")
    elseif(NOT line STREQUAL "")
      message(FATAL_ERROR "The changelog has a line of no known form: ${line}")
    endif()
  endforeach()
  if(items OR NOT entries)
    message(FATAL_ERROR "The changelog has an entry without its last line")
  endif()
  string(REGEX REPLACE "\n$" "" entries "${entries}")
  set(${variable} "${entries}" PARENT_SCOPE)
endfunction()
