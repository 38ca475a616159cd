// End-to-end tests of the program under limits on its memory: an address
// space of 200 MB, and a memory cgroup (a container, a service with
// MemoryMax=; Linux only, e2e/memory_cgroup_linux.h). A part that does not
// fit must be the read error, with any old output untouched, never a kill by
// the kernel; a part that fits is read and written. One table of large parts
// runs under both kinds of limit; the cases that only a cgroup shows are
// those of cgroup_linux_e2e_test.cc. A line without end fills the address
// space. A case that needs what the machine does not give (a writable memory
// cgroup) is skipped with the reason.

#include <sys/resource.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "memory_cgroup_linux.h"
#include "program_test.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;

using e2e::operator<<;

constexpr std::uint64_t kMegabyte = 1000000;

// The limit of both kinds.
constexpr std::uint64_t kLimit = 200 * kMegabyte;

const char kNoAddressSpace[] =
    "the program cannot start in 200 MB of address space (a sanitizer build, "
    "wine and qemu-user reserve far more; qemu's code buffer alone takes "
    "128 MiB)";

// ---------------------------------------------------------------------------
// The fixture: a.txt, old.txt and sparse.bin, a sparse file of 500 MB that
// begins with a few bytes of text.

class MemoryTest : public WorkingFileTest {
 protected:
  void SetUp() override {
    WorkingFileTest::SetUp();
    MakeSparseFile("sparse.bin", SparseStart(), 500 * kMegabyte);
  }

  static std::vector<ResourceLimit> AddressSpace() {
    return {{RLIMIT_AS, kLimit}};
  }

  // Whether the program starts at all in the address space.
  bool StartsInAddressSpace() {
    RunOptions help;
    help.Arguments = {"help"};
    help.Limits = AddressSpace();
    return EndedNormally(Run(help));
  }
};

// ---------------------------------------------------------------------------
// Large parts under either kind of limit.

enum class LimitKind { kAddressSpace, kCgroup };

struct Limit {
  const char* Name;
  LimitKind Kind;
};

class LargePartTest : public MemoryTest,
                      public ::testing::WithParamInterface<Limit> {};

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
  };
  const LargePartCase cases[] = {
      {"ReadFirst", "read first 500 MB of sparse.bin", ReadFailure(), "out.bin",
       std::nullopt},
      {"WriteFirst", "write first 500 MB of sparse.bin to out.bin", new_output,
       "out.bin", new_content},
      {"WriteLast", "write last 500 MB of sparse.bin to out.bin", new_output,
       "out.bin", new_content},
      // An existing output may be the source itself, so its part is read
      // before the output is looked at: no question, and the old output
      // stays as it was.
      {"WriteOverOldOutput", "write first 500 MB of sparse.bin to old.txt",
       ReadFailure(), "old.txt", OldText()},
      // A part that fits is read and written under the same limit.
      {"WriteFittingPart", "write first 50 MB of sparse.bin to old.txt",
       Joined(OverwriteQuestion("old.txt"), Done()), "old.txt",
       SparsePart(50 * kMegabyte)}};
  const LimitKind kind = GetParam().Kind;
  if (kind == LimitKind::kAddressSpace && !StartsInAddressSpace()) {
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
    std::optional<MemoryCgroup> cgroup;
    if (kind == LimitKind::kAddressSpace) {
      options.Limits = AddressSpace();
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
// A line without end (standard input is /dev/zero) fills all the address
// space that the program may have. In a cgroup the kernel hands out such
// memory without a word and takes it back by killing, so only the address
// space shows that the program ends as a console failure.

TEST_F(MemoryTest, EndlessLineEndsAsConsoleFailure) {
  if (!StartsInAddressSpace()) GTEST_SKIP() << kNoAddressSpace;
  for (const ConsoleFailureCase& test_case : WaitingAtEveryQuestion()) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    RunOptions options;
    options.Arguments = test_case.Arguments;
    options.InputKind = InputKind::kPath;
    options.InputPath = "/dev/zero";
    options.Limits = AddressSpace();
    RunResult result = Run(options);
    EXPECT_TRUE(EndedWithCode(result, 1));
    EXPECT_EQ(result.ErrorOutput, "");
    EXPECT_EQ(result.Output,
              test_case.OutputBeforeFailure + Printed(OutOfMemoryForCommand()));
    EXPECT_EQ(FileContent(test_case.File), test_case.Content);
  }
}

}  // namespace
}  // namespace e2e
