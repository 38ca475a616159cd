# Fails when the end-to-end suite SUITE, a program of another build, is
# missing or older than one of SOURCES (a list), so that a cross build never
# runs a stale suite against its program. Run by cmake -P from the target
# that cmake/test-suites.cmake's snipwell_import_suite adds.

if(NOT EXISTS "${SUITE}")
  message(FATAL_ERROR "The end-to-end suite ${SUITE} is missing; build it "
          "first: cmake --build --preset default --target snipwell_e2e")
endif()
foreach(source IN LISTS SOURCES)
  if("${source}" IS_NEWER_THAN "${SUITE}")
    message(FATAL_ERROR "The end-to-end suite ${SUITE} is older than "
            "${source}; build it again: "
            "cmake --build --preset default --target snipwell_e2e")
  endif()
endforeach()
