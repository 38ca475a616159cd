// End-to-end tests of the copy inside the kernel that a part for a new output
// takes on Linux, and of its faults, which a preloaded library injects into
// the program's copy_file_range and sendfile (e2e/preload_linux/copy_fault.cc):
// the fallbacks, where the kernel refuses to copy between the two files,
// give the same bytes; a failure of the output is the write error with what
// was copied kept where the output was created under its name; a failure of
// the source is the read error with no output left. Linux only: the Windows
// program reads every part into memory, and wine does its own file calls in its
// server, so the cases are skipped for it; the program of POSIX alone copies
// nothing inside the system either, and only the fallback's case, whose bytes
// must be the same whichever way they go, runs against it.

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "new_output.h"
#include "preload.h"
#include "program_test.h"

namespace e2e {
namespace {

using e2e::operator<<;

// The source, large enough that a copy of it takes more than one call in
// the kernel, and a failure can come in its middle.
constexpr std::size_t kSourceSize = 3000000;

// Where a failing copy fails: the bytes before it are copied.
constexpr std::size_t kFailingOffset = 1234567;

class CopyTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (std::string why = WhyNoPreload(); !why.empty()) GTEST_SKIP() << why;
    MakeFile("three-megabytes.txt", CountingText(kSourceSize));
  }

  // Runs the command with the fault; with `named`, the new output is
  // created under its name (TakeAwayUnnamedFiles).
  RunResult RunWithFault(const std::string& command, const std::string& fault,
                         bool named = false) {
    RunOptions options = Command(command, "");
    options.Environment = Preloaded(
        PreloadLibrary("copy_fault"),
        {"SNIPWELL_E2E_COPY_FAULT=" + fault,
         "SNIPWELL_E2E_COPY_AFTER=" + std::to_string(kFailingOffset)});
    if (named) TakeAwayUnnamedFiles(&options);
    return Run(options);
  }
};

// copy_file_range refuses (two file systems, an old kernel or a seccomp
// filter), and so may sendfile: the part goes another way, and its bytes are
// the same.
TEST_F(CopyTest, ARefusedCopyFallsBackToTheSameBytes) {
  const std::string source = CountingText(kSourceSize);
  const std::size_t count = 2000000;
  for (const char* fault : {"exdev", "enosys", "nocopy"}) {
    for (bool first : {true, false}) {
      SCOPED_TRACE(std::string(fault) + (first ? ", first" : ", last"));
      SetUp();
      RunResult result =
          RunWithFault(std::string("write ") + (first ? "first" : "last") +
                           " 2 MB of three-megabytes.txt to out.bin",
                       fault);
      EXPECT_TRUE(EndedNormally(result));
      EXPECT_EQ(result.Output, Printed(Done()));
      std::optional<std::string> content = FileContent("out.bin");
      ASSERT_TRUE(content.has_value());
      EXPECT_TRUE(
          SameBytes(*content, first ? source.substr(0, count)
                                    : source.substr(source.size() - count)));
    }
  }
}

// A failure in the middle of the copy is told by its side. The output's
// (a full disk, a failed write of its disk) is the write error; an output
// created under its name keeps what was copied, as after any failed write,
// and an unnamed one never gets the name. The source's (a bad block, which a
// read of the source at the failed offset confirms) is the read error, and
// no output is left, as if the part had been read before any output
// existed.
TEST_F(CopyTest, AFailedCopyIsTheErrorOfItsSide) {
  if (IsPosixOnlyProgram()) GTEST_SKIP() << LinuxOnly();
  struct FaultCase {
    const char* Fault;
    Lines Expected;
    // What a new output created under its name holds afterwards.
    std::optional<std::string> Content;
  };
  const std::string copied = CountingText(kFailingOffset);
  const FaultCase cases[] = {{"enospc", WriteFailure("out.bin"), copied},
                             {"eio-output", WriteFailure("out.bin"), copied},
                             {"eio-source", ReadFailure(), std::nullopt}};
  for (bool named : {false, true}) {
    for (const FaultCase& test_case : cases) {
      SCOPED_TRACE(std::string(test_case.Fault) +
                   (named ? ", named" : ", the program's own way"));
      SetUp();
      RunResult result =
          RunWithFault("write first 2 MB of three-megabytes.txt to out.bin",
                       test_case.Fault, named);
      EXPECT_TRUE(EndedNormally(result));
      EXPECT_EQ(result.Output, Printed(test_case.Expected));
      std::optional<std::string> expected = test_case.Content;
      if (!named && MakesNewOutputsUnnamed(PathOf(""))) expected.reset();
      std::optional<std::string> content = FileContent("out.bin");
      ASSERT_EQ(content.has_value(), expected.has_value());
      if (content) {
        EXPECT_TRUE(SameBytes(*content, *expected));
      }
    }
  }
}

}  // namespace
}  // namespace e2e
