# The unit tests, each beside the code it tests, in two programs labelled
# unit (cmake/test-suites.cmake registers their cases):
#
#   snipwell_test           the portable core (command/, transfer/) over the
#                           fake platform (test/fake_platform.cc), and the
#                           platform's files that take texts apart without a
#                           system call, of whichever system, on every system
#   snipwell_platform_test  the platform layer on the real system calls, with
#                           files, pipes and standard streams of its own: the
#                           tests of the files that cmake/platform.cmake
#                           picked (snipwell_platform_tests)

add_executable(snipwell_test
  test/fake_platform.cc
  test/run_program.cc
  command/amount_test.cc
  command/amount_text_test.cc
  command/line_console_test.cc
  command/double_word_test.cc
  command/driver_test.cc
  command/existing_file_test.cc
  command/extended_test.cc
  command/parser_test.cc
  command/tokenizer_test.cc
  transfer/extract_test.cc
  transfer/file_output_test.cc
  transfer/pager_test.cc
  transfer/part_copy_test.cc
  transfer/progress_test.cc
  transfer/route_test.cc
  platform/command_line_split_test.cc
  platform/file_name_test.cc
  platform/linux/cgroup_path_test.cc
  platform/linux/memory_texts_test.cc
)
target_link_libraries(snipwell_test PRIVATE snipwell_core
                      snipwell_platform_common snipwell_platform_texts
                      GTest::gtest_main)
# On x86, 64-bit and 32-bit, long double is the 80-bit extended format of
# the processor, the oracle of the program's own extended arithmetic.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "${snipwell_x86_processors}")
  target_sources(snipwell_test PRIVATE
    test/long_double_oracle.cc
    command/amount_oracle_test.cc
    command/extended_oracle_test.cc
  )
endif()
# The tests' copy of the program's lines against the manual's list, which
# the test reads from the source tree: on the systems whose programs see
# the build machine's files under their own names.
if(NOT WIN32)
  target_sources(snipwell_test PRIVATE test/program_texts_test.cc)
  set_source_files_properties(test/program_texts_test.cc PROPERTIES
    COMPILE_DEFINITIONS
    SNIPWELL_PROGRAM_LINES="${CMAKE_CURRENT_SOURCE_DIR}/doc/program-lines.txt")
endif()
# The compiler's own 128-bit integer, where it has one, is the oracle of the
# program's double words.
check_cxx_source_compiles("
  __extension__ typedef unsigned __int128 Wide;
  int main() { Wide value = 1; return static_cast<int>(value >> 64); }"
  SNIPWELL_HAVE_INT128)
if(SNIPWELL_HAVE_INT128)
  target_sources(snipwell_test PRIVATE command/double_word_int128_test.cc)
endif()
snipwell_add_suite(snipwell_test LABELS unit)

add_executable(snipwell_platform_test ${snipwell_platform_tests})
target_link_libraries(snipwell_platform_test PRIVATE snipwell_platform
                      GTest::gtest_main)
snipwell_add_suite(snipwell_platform_test LABELS unit)
