# How the tests are registered with ctest, in every build. This file
#
#   - makes the big-endian C.UTF-8 that the emulator of a big-endian target
#     gives the target's programs;
#   - defines snipwell_add_suite, the one function that registers a suite
#     of GoogleTest cases, with the labels of its kind and of its emulator;
#   - defines snipwell_add_preload_libraries, which builds the libraries
#     that the end-to-end tests preload into the program;
#   - defines snipwell_import_suite, with which a cross build registers the
#     end-to-end suite of a Linux build against its own program.
#
# Every test has a label for its kind: unit, e2e, terminal or doc, so that
# "ctest -L unit" runs the unit tests alone. The cases that run the program
# as an unprivileged user, those of the test suites whose names begin with
# "Unprivileged" (e2e/unprivileged_user.h), have the label unprivileged too:
# scripts/test.sh runs them once more from a clone of the tree in a folder
# that only root may enter. The tests of a Windows build run
# under wine and carry the label wine as well, those of a Linux build for
# another processor run under its emulator and carry the label qemu (i386,
# which this machine's kernel runs itself, too: it is a build for another
# processor all the same).

include(GoogleTest)

# The locale files of this machine are little-endian, and the C library of a
# big-endian target takes them for damaged: a big-endian C.UTF-8 is made
# here, which the emulator gives the target's programs (LOCPATH), so that the
# tests of the locale run there too.
if(SNIPWELL_CROSS_BIG_ENDIAN AND CMAKE_CROSSCOMPILING_EMULATOR)
  set(snipwell_locales ${CMAKE_BINARY_DIR}/locales)
  find_program(SNIPWELL_LOCALEDEF localedef)
  if(NOT SNIPWELL_LOCALEDEF OR NOT EXISTS /usr/share/i18n/locales/C)
    message(FATAL_ERROR "A big-endian C.UTF-8 needs localedef and the "
            "locale sources (Debian: apt-get install locales)")
  endif()
  if(NOT EXISTS ${snipwell_locales}/C.UTF-8/LC_CTYPE)
    file(MAKE_DIRECTORY ${snipwell_locales})
    # localedef returns 1 for warnings about the sources, and still writes
    # the locale; whether it did is what counts.
    execute_process(
      COMMAND ${SNIPWELL_LOCALEDEF} --big-endian --no-archive -i C -f UTF-8
              ${snipwell_locales}/C.UTF-8
      RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE errors)
    if(NOT EXISTS ${snipwell_locales}/C.UTF-8/LC_CTYPE)
      message(FATAL_ERROR "localedef made no big-endian C.UTF-8 "
              "(${result}): ${errors}")
    endif()
  endif()
  list(APPEND CMAKE_CROSSCOMPILING_EMULATOR -E LOCPATH=${snipwell_locales})
endif()

set(snipwell_emulator_labels "")
if(WIN32)
  set(snipwell_emulator_labels wine)
elseif(CMAKE_CROSSCOMPILING)
  set(snipwell_emulator_labels qemu)
endif()

# snipwell_add_suite(TARGET
#                    [PREFIX name-prefix] LABELS label...
#                    [ENVIRONMENT setting...] [NATIVE])
#
# Registers every test of the GoogleTest program TARGET (a target of this
# build, or an imported program of another one) as PREFIX<suite>.<case>, with
# the labels LABELS and those of the emulator, and with the settings
# ENVIRONMENT (NAME=value, generator expressions allowed). NATIVE says that the
# program is one of the build machine, to be run without this build's
# emulator. The tests of a cross build are listed when ctest runs (under the
# emulator), so that building needs no emulator; there a fresh wine prefix
# takes some seconds to set up, hence the longer time for the listing.
#
# The labels and settings are set by a file that ctest reads after the tests
# are listed, as gtest_discover_tests takes a list for neither.
function(snipwell_add_suite target)
  cmake_parse_arguments(PARSE_ARGV 1 suite "NATIVE" "PREFIX"
                        "LABELS;ENVIRONMENT")
  set(options TEST_LIST ${target}_tests)
  if(suite_PREFIX)
    list(APPEND options TEST_PREFIX ${suite_PREFIX})
  endif()
  if(CMAKE_CROSSCOMPILING)
    list(APPEND options DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120)
  else()
    list(APPEND options DISCOVERY_TIMEOUT 5)
  endif()
  if(suite_NATIVE)
    set_target_properties(${target} PROPERTIES CROSSCOMPILING_EMULATOR "")
  endif()
  gtest_discover_tests(${target} ${options})
  set(labels ${suite_LABELS} ${snipwell_emulator_labels})
  set(settings ${CMAKE_CURRENT_BINARY_DIR}/${target}_properties.cmake)
  file(GENERATE OUTPUT ${settings} CONTENT
"foreach(test IN LISTS ${target}_tests)
  set(labels \"${labels}\")
  if(test MATCHES \"[./]Unprivileged[^./]*[.]\")
    list(APPEND labels unprivileged)
  endif()
  set_tests_properties(\"\${test}\" PROPERTIES
    LABELS \"\${labels}\"
    ENVIRONMENT [==[${suite_ENVIRONMENT}]==])
endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${settings})
endfunction()

# The libraries that the end-to-end tests preload into the program
# (e2e/preload_linux/NAME.cc, the target snipwell_NAME), each named to the
# suite by the setting SNIPWELL_E2E_<NAME>_LIBRARY, in capitals, which the
# suite's PreloadLibrary(NAME) reads (e2e/preload.h). They are Linux's
# alone: they stand in front of the functions of glibc, by glibc's names
# (fstat64, __fcntl_time64), and act on calls of Linux (F_SETLEASE,
# copy_file_range). The cases that preload them skip themselves for the
# Windows program, and those of what Linux alone does for the program of
# POSIX alone.
#
#   remove_before_open  removes a file just before the program opens it
#   slow_transfer       makes the program's read or write of a file slow, so
#                       that a test can act on the file meanwhile
#   short_write         cuts every write of the program short
#   interrupted_read    interrupts the program's reads of standard input
#                       with EINTR
#   network_share       puts a file on a network share that refuses every
#                       lease, and can move another file onto its name then
#   block_device        makes a file look like a block device, or its name
#                       lead to another file system
#   copy_fault          makes the program's copies inside the kernel, and
#                       its reads and writes of files, fail: refused, a
#                       full disk, a bad block
#   unnamed_file_fault  takes unnamed files (O_TMPFILE) or /proc away, so
#                       that a new output is created under its name
set(snipwell_preload_libraries remove_before_open slow_transfer short_write
    interrupted_read network_share block_device copy_fault unnamed_file_fault)
# The libraries among them whose functions take a struct stat or go through
# fcntl. A 32-bit program built with 64-bit times calls the C library's own
# names for these (__fstat64_time64, __fcntl_time64), with a struct of
# another layout, so on 32-bit Linux such a library has a second file,
# NAME_time64.cc, that defines them too.
set(snipwell_time64_preload_libraries network_share block_device)

# snipwell_add_preload_libraries(SETTINGS)
#
# Builds the preload libraries for the program's processor, and sets
# SETTINGS to the list of their settings, SETTING=path, and
# snipwell_preload_targets to their targets.
function(snipwell_add_preload_libraries settings_variable)
  set(settings "")
  set(targets "")
  foreach(name IN LISTS snipwell_preload_libraries)
    add_library(snipwell_${name} MODULE
                ${PROJECT_SOURCE_DIR}/e2e/preload_linux/${name}.cc)
    target_link_libraries(snipwell_${name} PRIVATE ${CMAKE_DL_LIBS})
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SIZEOF_VOID_P EQUAL 4 AND
       name IN_LIST snipwell_time64_preload_libraries)
      target_sources(snipwell_${name} PRIVATE
                     ${PROJECT_SOURCE_DIR}/e2e/preload_linux/${name}_time64.cc)
    endif()
    string(TOUPPER "SNIPWELL_E2E_${name}_LIBRARY" setting)
    list(APPEND settings "${setting}=$<TARGET_FILE:snipwell_${name}>")
    list(APPEND targets snipwell_${name})
  endforeach()
  set(${settings_variable} ${settings} PARENT_SCOPE)
  set(snipwell_preload_targets ${targets} PARENT_SCOPE)
endfunction()

set(SNIPWELL_E2E_BUILD "" CACHE PATH
    "A Linux build (build/) whose end-to-end suite a cross build runs against its own program")

# snipwell_import_suite(PREFIX name-prefix ENVIRONMENT setting...
#                       [DEPENDS target...])
#
# In a cross build whose SNIPWELL_E2E_BUILD names a Linux build, registers
# every test of that build's end-to-end suite (e2e/snipwell_e2e, a program of
# the build machine) a second time, as PREFIX<suite>.<case>, with the
# settings ENVIRONMENT, which name this build's program and the command that
# runs it here. Without SNIPWELL_E2E_BUILD it does nothing; a build without
# an emulator cannot run its program here, and fails. The target
# snipwell_e2e_run builds what the suite's runs need and nothing else: the
# suite, this build's program and the targets DEPENDS (the preload libraries,
# the Windows helpers).
#
# The tests are listed when ctest runs, from the suite that is there then.
# So that it is never older than its sources, building this build (the
# target snipwell_e2e_suite_build, part of every build) builds the suite in
# that build first, whose own dependencies decide what is out of date. That
# build runs with as many jobs as this machine has processors, and without
# the settings of a make that runs this one, whose job server it cannot
# join.
function(snipwell_import_suite)
  cmake_parse_arguments(PARSE_ARGV 0 suite "" "PREFIX" "ENVIRONMENT;DEPENDS")
  if(NOT SNIPWELL_E2E_BUILD)
    return()
  endif()
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    message(FATAL_ERROR "SNIPWELL_E2E_BUILD is set, but this build has no "
            "emulator to run its programs with (qemu-user or wine)")
  endif()
  if(NOT EXISTS ${SNIPWELL_E2E_BUILD}/CMakeCache.txt)
    message(FATAL_ERROR "The build of the end-to-end suite, "
            "${SNIPWELL_E2E_BUILD}, is not configured: cmake --preset default")
  endif()
  cmake_host_system_information(RESULT processors
                                 QUERY NUMBER_OF_LOGICAL_CORES)
  add_custom_target(snipwell_e2e_suite_build ALL
    COMMAND ${CMAKE_COMMAND} -E env --unset=MAKEFLAGS
            ${CMAKE_COMMAND} --build ${SNIPWELL_E2E_BUILD}
            --target snipwell_e2e --parallel ${processors}
    COMMENT "Building the end-to-end suite in ${SNIPWELL_E2E_BUILD}"
    VERBATIM)
  add_custom_target(snipwell_e2e_run)
  add_dependencies(snipwell_e2e_run snipwell_e2e_suite_build snipwell
                   ${suite_DEPENDS})
  add_executable(snipwell_e2e_suite IMPORTED)
  set_target_properties(snipwell_e2e_suite PROPERTIES
    IMPORTED_LOCATION ${SNIPWELL_E2E_BUILD}/e2e/snipwell_e2e)
  snipwell_add_suite(snipwell_e2e_suite NATIVE PREFIX ${suite_PREFIX}
    LABELS e2e ENVIRONMENT ${suite_ENVIRONMENT})
endfunction()
