// End-to-end tests of large parts. A part that does not fit in the memory
// that the program may have, under an address space of 200 MB or in a
// memory cgroup (a container, a service with MemoryMax=; Linux only,
// e2e/memory_cgroup_linux.h), must be the read error, with any old output
// untouched, never a kill by the kernel; a part that fits is read and
// written. One table of large parts runs under both kinds of limit; the
// cases that only a cgroup shows are those of cgroup_linux_e2e_test.cc, and a
// line without end in the address space is a console failure of
// console_e2e_test.cc. A case that needs what the machine does not give (a
// writable memory cgroup) is skipped with the reason.
//
// The largest part the program takes, 2147483647 bytes, comes from a sparse
// source of 5 GiB whose data lies around 2^31 and 2^32, where a 32-bit
// offset or size would wrap. On every build, a 32-bit one included, the part
// is either written exactly (compared with what head -c and tail -c take from
// the source) or, when the memory for it cannot be had, refused with the read
// error and no output file; never a crash or a wrong part. Each case says in
// its output which of the two happened.

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "memory_cgroup_linux.h"
#include "new_output.h"
#include "preload.h"
#include "program_test.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;

using e2e::operator<<;

// The limit of a cgroup, as that of the address space: 200 MB.
constexpr std::uint64_t kLimit = 200 * kMegabyte;

// ---------------------------------------------------------------------------
// Large parts under either kind of limit.

enum class LimitKind { kAddressSpace, kCgroup };

struct Limit {
  const char* Name;
  LimitKind Kind;
};

// Gives every test a.txt, old.txt and sparse.bin, a sparse file of 500 MB
// that begins with a few bytes of text.
class LargePartTest : public WorkingFileTest,
                      public ::testing::WithParamInterface<Limit> {
 protected:
  void SetUp() override {
    WorkingFileTest::SetUp();
    MakeSparseFile("sparse.bin", SparseStart(), 500 * kMegabyte);
  }
};

// A part that does not fit is the read error wherever it is read into
// memory. A part for a new output is not, on Linux: the kernel copies it from
// the source to the output, and the program takes no memory for it. The
// Windows program, and the program of POSIX alone, read every part; the
// latter checks no part against the memory left, so a cgroup's limit would
// end it.
TEST_P(LargePartTest, APartThatDoesNotFitIsTheReadErrorUnlessCopiedToANewFile) {
  const bool copied = !IsWindowsProgram() && !IsPosixOnlyProgram();
  const Lines new_output = copied ? Done() : ReadFailure();
  const std::optional<std::string> new_content =
      copied ? std::optional<std::string>(SparsePart(500 * kMegabyte))
             : std::nullopt;
  struct LargePartCase {
    const char* Name;
    std::string Command;
    Lines Expected;
    // The file that the command names, and what it holds afterwards;
    // nothing when it is not made.
    const char* File;
    std::optional<std::string> Content;
    // Run without unnamed files (TakeAwayUnnamedFiles), so that an
    // overwrite goes through memory, with no aside file.
    bool ThroughMemory = false;
  };
  const LargePartCase cases[] = {
      {"ReadFirst", "read first 500 MB of sparse.bin", ReadFailure(), "out.bin",
       std::nullopt},
      {"WriteFirst", "write first 500 MB of sparse.bin to out.bin", new_output,
       "out.bin", new_content},
      {"WriteLast", "write last 500 MB of sparse.bin to out.bin", new_output,
       "out.bin", new_content},
      // A part for an existing output that goes through memory (where no
      // aside file can be made) is read before the question: no question,
      // and the old output stays as it was.
      {"WriteOverOldOutput", "write first 500 MB of sparse.bin to old.txt",
       ReadFailure(), "old.txt", OldText(), true},
      // So is every part for an output that is no file.
      {"WriteOverADevice", "write first 500 MB of sparse.bin to /dev/null",
       ReadFailure(), "out.bin", std::nullopt},
      // A part that fits is read and written under the same limit.
      {"WriteFittingPart", "write first 50 MB of sparse.bin to old.txt",
       Joined(OverwriteQuestion("old.txt"), Done()), "old.txt",
       SparsePart(50 * kMegabyte)}};
  const LimitKind kind = GetParam().Kind;
  if (kind == LimitKind::kAddressSpace && !StartsUnder(AddressSpaceLimit())) {
    GTEST_SKIP() << kNoAddressSpace;
  }
  if (kind == LimitKind::kCgroup && IsWindowsProgram()) {
    GTEST_SKIP() << kCommitUnderWine;
  }
  if (kind == LimitKind::kCgroup && IsPosixOnlyProgram()) {
    GTEST_SKIP() << LinuxOnly();
  }
  for (const LargePartCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    RunOptions options;
    options.Arguments = Words(test_case.Command);
    options.Input = "yes\n";
    if (test_case.ThroughMemory) {
      if (!WhyNoPreload().empty()) continue;
      TakeAwayUnnamedFiles(&options);
    }
    std::optional<MemoryCgroup> cgroup;
    if (kind == LimitKind::kAddressSpace) {
      options.Limits = AddressSpaceLimit();
    } else {
      cgroup.emplace(kLimit);
      if (cgroup->Procs().empty()) GTEST_SKIP() << kNoCgroup;
      options.CgroupProcs = cgroup->Procs();
      options.TimeLimit = milliseconds(60000);
    }
    RunResult result = Run(options);
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output, Printed(test_case.Expected));
    std::optional<std::string> content = FileContent(test_case.File);
    ASSERT_EQ(content.has_value(), test_case.Content.has_value());
    if (content) {
      EXPECT_TRUE(SameBytes(*content, *test_case.Content));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothLimits, LargePartTest,
                         ::testing::Values(Limit{"AddressSpace",
                                                 LimitKind::kAddressSpace},
                                           Limit{"Cgroup", LimitKind::kCgroup}),
                         CaseName());

// ---------------------------------------------------------------------------
// The largest part.

constexpr std::uint64_t kSourceSize = 5 * kGibibyte;
constexpr const char* kLargestPart = "2147483647";

// A command on big.bin, and the command that prints the bytes the part
// must hold.
struct LargestPartCase {
  std::string Name;
  std::string Command;
  std::string ExpectedPart;
};

class LargestPartTest : public ProgramTest,
                        public ::testing::WithParamInterface<LargestPartCase> {
 protected:
  // big.bin: 5 GiB, zero bytes but for 1000 bytes of counting text at its
  // start, around 2^31, around 2^32 and at its end.
  void MakeSource() {
    MakeSparseFile("big.bin", CountingText(1000), kSourceSize);
    int file = open(PathOf("big.bin").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    const std::string data = CountingText(1000);
    for (std::uint64_t offset :
         {(std::uint64_t{1} << 31) - 500, (std::uint64_t{1} << 32) - 500,
          kSourceSize - 1000}) {
      EXPECT_EQ(
          pwrite(file, data.data(), data.size(), static_cast<off_t>(offset)),
          static_cast<ssize_t>(data.size()))
          << offset;
    }
    EXPECT_EQ(close(file), 0);
  }
};

TEST_P(LargestPartTest, IsWrittenExactlyOrRefusedForWantOfMemory) {
  const LargestPartCase& test_case = GetParam();
  MakeSource();
  RunResult result = Run(Words(test_case.Command), "");
  const bool written = std::filesystem::exists(PathOf("out.bin"));
  if (!written) {
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output, Printed(ReadFailure()));
    std::cout << "The part was refused with the read error.\n";
    return;
  }
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.Output, Printed(Done()));
  EXPECT_EQ(std::filesystem::file_size(PathOf("out.bin")),
            std::uint64_t{2147483647});
  const std::string compare = "cd '" + PathOf("") + "' && " +
                              test_case.ExpectedPart +
                              " big.bin | cmp - out.bin";
  EXPECT_EQ(std::system(compare.c_str()), 0) << compare;
  std::cout << "The part was written exactly.\n";
}

INSTANTIATE_TEST_SUITE_P(
    Parts, LargestPartTest,
    ::testing::Values(
        LargestPartCase{"First",
                        std::string("write first ") + kLargestPart +
                            " bytes of big.bin to out.bin",
                        std::string("head -c ") + kLargestPart},
        LargestPartCase{"Last",
                        std::string("write last ") + kLargestPart +
                            " bytes of big.bin to out.bin",
                        std::string("tail -c ") + kLargestPart}),
    CaseName());

}  // namespace
}  // namespace e2e
