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

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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

  // Runs the command with the faults of the copy preload that these settings
  // give, with the failing offset at kFailingOffset unless they set it.
  // With `named`, the new output is created under its name
  // (TakeAwayUnnamedFiles).
  RunResult RunWithSettings(const std::string& command,
                            std::vector<std::string> settings,
                            bool named = false) {
    const std::string offset = "SNIPWELL_E2E_COPY_AFTER=";
    if (std::none_of(settings.begin(), settings.end(),
                     [&](const std::string& setting) {
                       return setting.rfind(offset, 0) == 0;
                     })) {
      settings.push_back(offset + std::to_string(kFailingOffset));
    }
    RunOptions options = Command(command, "");
    options.Environment = Preloaded(PreloadLibrary("copy_fault"), settings);
    if (named) TakeAwayUnnamedFiles(&options);
    return Run(options);
  }
};

// The faults of copy_file_range that sendfile takes over, or with "both-"
// that the route through memory takes over: every error by which a call
// refuses the two files (EXDEV for two file systems, EINVAL for a disk,
// EOPNOTSUPP, ENOSYS or EPERM for a kernel, a file system or a seccomp filter
// without the call, ETXTBSY for a swap file, ESPIPE for a pipe), and a call
// that copies nothing at all (before Linux 5.19 on a file of /proc) or only
// at its first request.
std::vector<std::string> RefusalFaults() {
  std::vector<std::string> faults = {"nocopy", "zero", "zero-first"};
  for (const char* error : {"exdev", "einval", "eopnotsupp", "enosys", "eperm",
                            "etxtbsy", "espipe"}) {
    faults.push_back(error);
    faults.push_back(std::string("both-") + error);
  }
  return faults;
}

// copy_file_range refuses (two file systems, an old kernel or a seccomp
// filter), or copies nothing, and so may sendfile: the part goes another
// way, and its bytes are the same.
TEST_F(CopyTest, ARefusedCopyFallsBackToTheSameBytes) {
  const std::string source = CountingText(kSourceSize);
  const std::size_t count = 2000000;
  for (const std::string& fault : RefusalFaults()) {
    for (bool first : {true, false}) {
      SCOPED_TRACE(fault + (first ? ", first" : ", last"));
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
                             // The copy is refused after a part of it was
                             // made: no second copy over the first one.
                             {"refuse-after", ReadFailure(), std::nullopt},
                             // Through memory, the write stores a part.
                             {"nocopy+enospc", WriteFailure("out.bin"), copied},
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

// A source whose reads fail from kFailingOffset on, as from a bad block of
// its disk, fails the parts that reach that offset, whichever way they are
// read, and no other: the source reads well before it, and an EIO there is
// the output's only when the source's bytes at the failed offset can be
// read. The program of POSIX alone reads every part, and meets the same
// bad block.
TEST_F(CopyTest, ABadBlockFailsOnlyThePartsThatReachIt) {
  struct BadBlockCase {
    const char* Name;
    const char* Fault;
    const char* Command;
    // The part of the source that out.bin holds; nothing for the read error.
    std::optional<std::string> Part;
  };
  const std::string source = CountingText(kSourceSize);
  const BadBlockCase cases[] = {
      {"FirstPartBeforeIt", "eio-source",
       "write first 1 MB of three-megabytes.txt to out.bin",
       source.substr(0, 1000000)},
      {"LastPartAcrossIt", "eio-source",
       "write last 2 MB of three-megabytes.txt to out.bin", std::nullopt},
      {"ThroughMemory", "nocopy+eio-source",
       "write first 2 MB of three-megabytes.txt to out.bin", std::nullopt},
      {"ThroughSendfile", "exdev+eio-source",
       "write first 2 MB of three-megabytes.txt to out.bin", std::nullopt}};
  for (const BadBlockCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    RunResult result = RunWithSettings(
        test_case.Command,
        {std::string("SNIPWELL_E2E_COPY_FAULT=") + test_case.Fault,
         "SNIPWELL_E2E_BAD_FILE=" + PathOf("three-megabytes.txt")});
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output, Printed(test_case.Part ? Done() : ReadFailure()));
    std::optional<std::string> content = FileContent("out.bin");
    ASSERT_EQ(content.has_value(), test_case.Part.has_value());
    if (content) {
      EXPECT_TRUE(SameBytes(*content, *test_case.Part));
    }
  }
}

// A sparse source whose part holds data, a hole of 4 MiB, data again and a
// hole to its end. The disk fills in the middle of the second data: the
// output never gets the part's length, which it is given only once every
// byte of data is in it, so a failed copy cannot leave a file of the part's
// length that holds zeros where the part's data should be. An output
// created under its name keeps what was copied; an unnamed one is gone. Both
// are tried.
TEST_F(CopyTest, AFailedCopyOfASparseSourceNeverHasThePartsLength) {
  constexpr std::size_t kMiB = std::size_t{1} << 20;
  const std::string data = CountingText(kMiB);
  // The kernel copies the data alone, up to the middle of the second data;
  // the program of POSIX alone writes the part from memory, zeros and all,
  // and the disk is full within its first hole.
  const std::string copied =
      IsPosixOnlyProgram()
          ? data + std::string(kMiB / 2, '\0')
          : data + std::string(4 * kMiB, '\0') + data.substr(0, kMiB / 2);
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "the program's own way");
    SetUp();
    MakeSparseFile("sparse.bin", data, 8 * kMiB);
    Descriptor sparse(open(PathOf("sparse.bin").c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_EQ(pwrite(sparse.Get(), data.data(), kMiB, 5 * kMiB),
              static_cast<ssize_t>(kMiB));
    sparse.Close();
    RunResult result = RunWithSettings(
        "write first 8388608 bytes of sparse.bin to out.bin",
        {"SNIPWELL_E2E_COPY_FAULT=enospc",
         "SNIPWELL_E2E_COPY_AFTER=" + std::to_string(kMiB + kMiB / 2)},
        named);
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output, Printed(WriteFailure("out.bin")));
    std::optional<std::string> expected = copied;
    if (!named && MakesNewOutputsUnnamed(PathOf(""))) expected.reset();
    std::optional<std::string> content = FileContent("out.bin");
    ASSERT_EQ(content.has_value(), expected.has_value());
    if (content) {
      EXPECT_TRUE(SameBytes(*content, *expected));
    }
  }
}

// The source fails midway over an existing output, whether its part is set
// aside by the kernel or read into memory: the read error comes before the
// question, and the output keeps its old content.
TEST_F(CopyTest, ASourceFailureOverAnExistingOutputComesBeforeTheQuestion) {
  for (const char* fault : {"eio-source", "nocopy+eio-source"}) {
    SCOPED_TRACE(fault);
    SetUp();
    MakeFile("old.bin", "old content");
    RunResult result = RunWithSettings(
        "write first 2 MB of three-megabytes.txt to old.bin",
        {std::string("SNIPWELL_E2E_COPY_FAULT=") + fault,
         "SNIPWELL_E2E_BAD_FILE=" + PathOf("three-megabytes.txt")});
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output, Printed(ReadFailure()));
    EXPECT_EQ(FileContent("old.bin"), "old content");
  }
}

// The source fails in the middle of the copy, just as another process has
// renamed a file of its own onto the output's name. The new output goes
// again, but only while the name still leads to it: the other process's file
// keeps the name and its content, whether the output was unnamed or created
// under the name.
TEST_F(CopyTest, ASourceFailureLeavesAFileMovedOntoTheOutputsName) {
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named" : "the program's own way");
    SetUp();
    MakeFile("theirs.txt", "another program's file");
    RunResult result =
        RunWithSettings("write first 2 MB of three-megabytes.txt to out.bin",
                        {"SNIPWELL_E2E_COPY_FAULT=eio-source",
                         "SNIPWELL_E2E_COPY_MOVED=" + PathOf("theirs.txt"),
                         "SNIPWELL_E2E_COPY_MOVED_ONTO=" + PathOf("out.bin")},
                        named);
    ASSERT_FALSE(FileContent("theirs.txt").has_value())
        << "the other file was not moved onto the output's name";
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output, Printed(ReadFailure()));
    EXPECT_EQ(FileContent("out.bin"), "another program's file");
  }
}

}  // namespace
}  // namespace e2e
