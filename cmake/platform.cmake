# The files of the platform layer (platform/), picked by the system of the
# build (platform_system), its family (platform_family: posix or win32) and
# its capabilities (snipwell_capabilities), all of which the top
# CMakeLists.txt sets. Every facility has a header platform/NAME.h and, in
# each family, a file NAME_posix.cc or NAME_win32.cc. What POSIX has no call
# for (platform/file_posix.h, memory_posix.h) a POSIX system supplies from
# the files of its capabilities, in its wing platform/SYSTEM/, and from the
# plain forms platform/*_plain.cc for the capabilities that it lacks, which
# do without. The tests sit beside the files: NAME_test.cc holds the cases of
# every system, NAME_posix_test.cc or NAME_win32_test.cc those of the
# family, and platform/SYSTEM/*_test.cc those of the system. A port to
# another POSIX system is its name among snipwell_systems and its row of
# capabilities (CMakeLists.txt), and the files of those capabilities in its
# wing, added to the table of snipwell_capability_files below.
#
# Each group of files below is written once, with its tests: this file makes
#
#   snipwell_platform_common  what the layer of every system uses (the
#                             rules of file names)
#   snipwell_platform_texts   the files that take texts apart and make no
#                             system call, of whichever system, built on
#                             every system so that the unit tests take them
#                             apart there too
#   snipwell_platform         the layer of the system, which the program
#                             links
#
# and gathers the tests of the files it picked in the list
# snipwell_platform_tests, which cmake/unit-tests.cmake builds into the test
# program of the platform.

add_library(snipwell_platform_common STATIC platform/file_name.cc)
target_include_directories(snipwell_platform_common PUBLIC
  ${CMAKE_CURRENT_SOURCE_DIR})

add_library(snipwell_platform_texts STATIC
  platform/command_line_split.cc
  platform/linux/cgroup_path.cc
  platform/linux/memory_texts.cc
)
target_include_directories(snipwell_platform_texts PUBLIC
  ${CMAKE_CURRENT_SOURCE_DIR})

add_library(snipwell_platform STATIC)
target_include_directories(snipwell_platform PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(snipwell_platform PUBLIC snipwell_platform_common
                      PRIVATE snipwell_platform_texts)
set(snipwell_platform_tests "")

# snipwell_platform_files(SOURCES file... [TESTS file...])
#
# Builds the files into the platform layer, and their tests, with the test
# helpers that they need, into its test program.
macro(snipwell_platform_files)
  cmake_parse_arguments(files "" "" "SOURCES;TESTS" ${ARGN})
  target_sources(snipwell_platform PRIVATE ${files_SOURCES})
  list(APPEND snipwell_platform_tests ${files_TESTS})
endmacro()

# The capabilities whose files a family takes from the system that has them,
# or from the plain form; the others come with the family's own files.
if(platform_family STREQUAL "posix")
  set(snipwell_capabilities_with_files exclusion disk-length unnamed-files
      memory-room kernel-copy)
else()
  set(snipwell_capabilities_with_files kernel-copy)
endif()

# snipwell_capability_files(CAPABILITY SYSTEM FILE... [SYSTEM FILE...]...
#                           [CAPABILITY ...]...)
#
# The files of each capability, row by row: the capability, then for each
# system that has it the system and its files (those under test/ or named
# *_test.cc are tests, the others sources), and "plain" with the plain form
# that a system without the capability builds instead. Of each row the files
# of the build's system are built where its row has the capability, and
# the plain form where it does not; nothing where the family takes no files
# for it (snipwell_capabilities_with_files).
function(snipwell_capability_files)
  set(built "")
  set(from "")
  set(wanted none)
  foreach(word IN LISTS ARGN)
    if(word MATCHES "[.]cc$")
      if(NOT from STREQUAL wanted)
        continue()
      endif()
      if(word MATCHES "^test/|_test[.]cc$")
        list(APPEND snipwell_platform_tests ${word})
      else()
        target_sources(snipwell_platform PRIVATE ${word})
      endif()
      list(APPEND built ${capability})
    elseif(word STREQUAL "plain" OR DEFINED snipwell_capabilities_${word})
      set(from ${word})
    else()
      set(capability ${word})
      set(from "")
      set(wanted plain)
      if(capability IN_LIST snipwell_capabilities)
        set(wanted ${platform_system})
      endif()
      if(NOT capability IN_LIST snipwell_capabilities_with_files)
        set(wanted none)
      endif()
    endif()
  endforeach()
  set(snipwell_platform_tests ${snipwell_platform_tests} PARENT_SCOPE)
  set(snipwell_capabilities_built ${built} PARENT_SCOPE)
endfunction()

# What every system's layer is tested for, with the scratch helpers that are
# the same on every system.
snipwell_platform_files(
  TESTS
    test/scratch.cc
    platform/clock_test.cc
    platform/console_test.cc
    platform/file_copy_test.cc
    platform/file_search_test.cc
    platform/file_test.cc
    platform/locale_compare_test.cc
    platform/memory_test.cc
    platform/progress_test.cc
)

# The families. The POSIX family's cases include the terminals and signals
# that only POSIX has; the Windows tests put faults of the system in place of
# its functions through the import table.
if(platform_family STREQUAL "posix")
  snipwell_platform_files(
    SOURCES
      platform/clock_posix.cc
      platform/command_line_posix.cc
      platform/console_posix.cc
      platform/file_posix.cc
      platform/file_copy_posix.cc
      platform/file_search_posix.cc
      platform/file_type_posix.cc
      platform/locale_compare_posix.cc
      platform/memory_posix.cc
      platform/progress_posix.cc
      platform/signal_end_posix.cc
    TESTS
      test/scratch_posix.cc
      test/stream_conditions_posix.cc
      platform/console_posix_test.cc
      platform/file_posix_test.cc
      platform/file_search_posix_test.cc
      platform/file_type_posix_test.cc
      platform/locale_compare_posix_test.cc
      platform/progress_posix_test.cc
      platform/retry_posix_test.cc
      platform/signal_end_posix_test.cc
  )
else()
  snipwell_platform_files(
    SOURCES
      platform/clock_win32.cc
      platform/command_line_win32.cc
      platform/console_win32.cc
      platform/file_win32.cc
      platform/file_copy_win32.cc
      platform/file_search_win32.cc
      platform/locale_compare_win32.cc
      platform/memory_win32.cc
      platform/progress_win32.cc
    TESTS
      test/scratch_win32.cc
      test/import_table_win32.cc
      platform/console_win32_test.cc
      platform/file_search_win32_test.cc
      platform/file_win32_test.cc
      platform/progress_win32_test.cc
  )
endif()

# The capabilities' files: Linux's (platform/linux/), and the plain forms.
# The memory-room check of Linux takes its texts apart with
# platform/linux/cgroup_path.cc and memory_texts.cc (snipwell_platform_texts),
# and Linux's copy tells the holes of its source too (holes).
snipwell_capability_files(
  exclusion
    linux platform/linux/file_lease.cc platform/linux/file_lease_test.cc
          test/scratch_lease_linux.cc test/lease_break_time.cc
    plain platform/file_lease_plain.cc test/scratch_lease_plain.cc
  disk-length
    linux platform/linux/file_disk.cc platform/linux/file_disk_test.cc
          test/loop_device_linux.cc
    plain platform/file_disk_plain.cc
  unnamed-files
    linux platform/linux/file_unnamed.cc platform/linux/file_unnamed_test.cc
    plain platform/file_unnamed_plain.cc
  memory-room
    linux platform/linux/memory_room.cc platform/linux/memory_room_test.cc
    plain platform/memory_room_plain.cc
  kernel-copy
    linux platform/linux/file_copy.cc platform/linux/file_copy_test.cc
    plain platform/file_copy_plain.cc
)

# The cases of the family's files that a Linux kernel alone shows (the files
# of /proc), wherever the tests run on one, under the files of POSIX alone
# too.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  snipwell_platform_files(TESTS platform/linux/file_test.cc)
endif()

# A row that lists a capability whose files its system does not have is a
# port not finished yet: the build stops here rather than without them.
foreach(capability IN LISTS snipwell_capabilities_with_files)
  if(NOT capability IN_LIST snipwell_capabilities_built)
    message(FATAL_ERROR "SNIPWELL_SYSTEM=${platform_system} has the "
            "capability ${capability} in its row, but cmake/platform.cmake "
            "gives it no files of ${platform_system}")
  endif()
endforeach()
