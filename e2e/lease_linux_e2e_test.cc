// End-to-end tests of leases, the exclusion on Linux: an output on which
// another process holds a lease, leases that the kernel takes back while
// the program reads or writes, and files that an on-access scanner holds
// open for a moment after each open. The tests hold and break them as
// another program would. Linux only: a lease is a lock of Linux that wine's
// own sharing of files does not know, and that the program of POSIX alone
// does not take, so the cases are skipped for both; the one that changes the
// system's lease break time and those of the scanner need root.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

#include "holder.h"
#include "new_output.h"
#include "preload.h"
#include "program_test.h"
#include "scanner.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;

using e2e::operator<<;

const char kLeaseUnderWine[] =
    "a lease is a lock of Linux that wine's own sharing of files does not "
    "know";

// The test process must not be ended by SIGIO, which tells a lease holder
// that another process wants the file.
class LeaseTest : public WorkingFileTest {
 protected:
  void SetUp() override {
    WorkingFileTest::SetUp();
    if (IsWindowsProgram()) GTEST_SKIP() << kLeaseUnderWine;
    if (IsPosixOnlyProgram()) GTEST_SKIP() << LinuxOnly();
    signal(SIGIO, SIG_IGN);
  }
};

// Another process holds old.txt under a lease. The program's open does not
// wait for the lease to be broken (45 seconds by default): the output is
// refused at once and keeps its content.
TEST_F(LeaseTest, AnOutputUnderAnotherLeaseIsRefusedAtOnce) {
  FileHolder holder(PathOf("old.txt"), HoldAccess::kRead);
  ASSERT_EQ(holder.Failure(), "");
  if (fcntl(holder.OwnDescriptor(), F_SETLEASE, F_RDLCK) != 0) {
    GTEST_SKIP() << "no lease on the test's file system: "
                 << std::strerror(errno);
  }
  RunOptions options =
      Command("write first 3 bytes of a.txt to old.txt", "yes\n");
  options.TimeLimit = milliseconds(10000);
  RunResult result = Run(options);
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.Output, Printed(Joined(OverwriteQuestion("old.txt"),
                                          WriteFailure("old.txt"))));
  EXPECT_EQ(FileContent("old.txt"), OldText());
}

// Sets /proc/sys/fs/lease-break-time for as long as the object lives, and
// restores the value that it found, whatever becomes of the test. The setting
// belongs to the whole system, so the tests that change it take turns, under
// a lock that every run of the suite on the machine shares. The value found
// is kept in a file beside the lock while it is changed: a test killed in the
// middle leaves it there, and the next one restores it first. The lock and
// that file are the one pair of scratch names of the tests that is fixed,
// the same for every run, on purpose: every other name is a run's own.
class LeaseBreakTime {
 public:
  explicit LeaseBreakTime(int seconds) {
    if (geteuid() != 0) {
      failure_ = "only root may set " + std::string(kSetting);
      return;
    }
    const std::string base =
        (std::filesystem::temp_directory_path() / "snipwell-e2e-lease-break")
            .string();
    saved_file_ = base + ".saved";
    lock_ = open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_ < 0 || flock(lock_, LOCK_EX) != 0) {
      failure_ = "cannot lock " + base + ".lock";
      return;
    }
    std::optional<std::string> left = ReadFileBytes(saved_file_);
    saved_ = left ? *left : ReadFileBytes(kSetting).value_or("");
    if (saved_.empty() || !WriteFileBytes(saved_file_, saved_) ||
        !Write(std::to_string(seconds) + "\n")) {
      failure_ = "cannot set " + std::string(kSetting);
    }
  }
  ~LeaseBreakTime() {
    if (!saved_.empty() && Write(saved_)) unlink(saved_file_.c_str());
    if (lock_ >= 0) close(lock_);
  }
  LeaseBreakTime(const LeaseBreakTime&) = delete;
  LeaseBreakTime& operator=(const LeaseBreakTime&) = delete;

  const std::string& Failure() const { return failure_; }

 private:
  static constexpr const char* kSetting = "/proc/sys/fs/lease-break-time";

  static bool Write(const std::string& value) {
    return WriteFileBytes(kSetting, value);
  }

  int lock_ = -1;
  std::string saved_file_;
  std::string saved_;
  std::string failure_;
};

// The program's read or write of a file is slowed past the break time, and a
// writer of the test waits for the file meanwhile: once the kernel has taken
// the lease back, the writer gets in and changes the file. A part for a new
// output is copied by the kernel while both files are held, so the same
// writer gets in during the copy; a part for an existing output is read into
// memory, then written after the question.
struct RevokedLeaseCase {
  const char* Name;
  std::string Command;
  // The call that is slowed, and the file that the writer changes.
  const char* Slowed;
  const char* File;
  // The output that the command names, made beforehand with the old text
  // when `OutputExists`, and what is printed.
  const char* Output;
  bool OutputExists;
  Lines Expected;
};

class RevokedLeaseTest
    : public LeaseTest,
      public ::testing::WithParamInterface<RevokedLeaseCase> {};

TEST_P(RevokedLeaseTest, IsNeverDone) {
  if (std::string why = WhyNoPreload(); !why.empty()) GTEST_SKIP() << why;
  const RevokedLeaseCase& test_case = GetParam();
  LeaseBreakTime break_time(2);
  if (!break_time.Failure().empty()) GTEST_SKIP() << break_time.Failure();
  if (test_case.OutputExists) {
    ASSERT_TRUE(WriteFileBytes(PathOf(test_case.Output), OldText()));
  }
  // The writer opens the file by its name, which a new output has during
  // the copy only where it is created under it.
  RunOptions options = Command(test_case.Command, "yes\n");
  TakeAwayUnnamedFiles(&options);
  bool intruded = false;
  RunResult result = RunSlowed(
      options, test_case.Slowed, milliseconds(5000),
      [&] {
        // This open waits until the kernel has taken the lease back.
        int file = open(PathOf(test_case.File).c_str(), O_WRONLY | O_CLOEXEC);
        if (file < 0) return false;
        bool written = pwrite(file, "XYZ", 3, 0) == 3;
        close(file);
        return written;
      },
      &intruded);
  ASSERT_TRUE(intruded) << "the writer did not get in";
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.Output, Printed(test_case.Expected));
  // After the read error a new output is removed again, and an old one
  // keeps its text. After the write error the output holds what the writer
  // and the program made of it, as any failed write leaves a file.
  if (test_case.Expected == ReadFailure()) {
    EXPECT_EQ(FileContent(test_case.Output),
              test_case.OutputExists ? std::optional<std::string>(OldText())
                                     : std::nullopt);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Leases, RevokedLeaseTest,
    ::testing::Values(
        RevokedLeaseCase{"WhileTheSourceIsCopied",
                         "write first 3 bytes of a.txt to out.bin", "read",
                         "a.txt", "out.bin", false, ReadFailure()},
        RevokedLeaseCase{"WhileTheSourceIsRead",
                         "write first 3 bytes of a.txt to out.bin", "read",
                         "a.txt", "out.bin", true, ReadFailure()},
        RevokedLeaseCase{"WhileTheOutputIsCopiedTo",
                         "write first 3 bytes of a.txt to new.txt", "write",
                         "new.txt", "new.txt", false, WriteFailure("new.txt")},
        RevokedLeaseCase{
            "WhileTheOutputIsWritten",
            "write first 3 bytes of a.txt to new.txt", "write", "new.txt",
            "new.txt", true,
            Joined(OverwriteQuestion("new.txt"), WriteFailure("new.txt"))}),
    CaseName());

// ---------------------------------------------------------------------------
// An on-access scanner (OnAccessScanner) watches the folder of the files and
// holds each one open for a while after it has let the program's open go on,
// so that the kernel refuses the program's lease until the scanner closes
// it. A file that the scanner holds for a moment is used as any other; one
// that another process holds for longer is refused, and within a second,
// whoever holds it.

// How long the scanner of a busy machine holds a file: a few milliseconds.
constexpr milliseconds kScannerHold{2};

// How much longer than a run that reads a refused run may last: the program
// waits a fifth of a second for a file held elsewhere, never a second, even
// under an emulator on a busy machine.
constexpr milliseconds kRefusalLimit{1000};

// A duration in whole milliseconds, for a failure report.
long long MillisecondsOf(Clock::duration duration) {
  return std::chrono::duration_cast<milliseconds>(duration).count();
}

class ScannerTest : public LeaseTest {
 protected:
  // Runs the program and tells in `took` how long the run lasted.
  RunResult RunTimed(const RunOptions& options, Clock::duration* took) {
    const Clock::time_point start = Clock::now();
    RunResult result = Run(options);
    *took = Clock::now() - start;
    return result;
  }

  // How long a run lasts that reads a.txt, outside the scanned folder or
  // with a scanner that holds the file only for a moment.
  Clock::duration PlainRunTime() {
    Clock::duration took{};
    RunResult result =
        RunTimed(Command("read first 3 bytes of a.txt", ""), &took);
    EXPECT_EQ(result.Output, PagerOutput("abc"));
    return took;
  }
};

// A command on the files of the scanned folder, and what an existing output
// holds afterwards.
struct ScannedCase {
  const char* Name;
  std::string Command;
  std::string Answers;
  Lines Expected;
  const char* Output;
  std::optional<std::string> Content;
};

TEST_F(ScannerTest, AFileThatTheScannerHoldsForAMomentIsUsed) {
  const ScannedCase cases[] = {
      {"Source", "read last 3 bytes of a.txt", "", PagerLines("rst"), "a.txt",
       SourceText()},
      {"NewOutput", "write first 3 bytes of a.txt to new.txt", "", Done(),
       "new.txt", "abc"},
      {"ExistingOutput", "write first 3 bytes of a.txt to old.txt", "yes\n",
       Joined(OverwriteQuestion("old.txt"), Done()), "old.txt", "abc"}};
  for (const ScannedCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    OnAccessScanner scanner(PathOf(""), kScannerHold);
    if (!scanner.Failure().empty()) GTEST_SKIP() << scanner.Failure();
    RunResult result = Run(Command(test_case.Command, test_case.Answers));
    EXPECT_GT(scanner.Answered(), 0) << "the scanner saw no open";
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output, Printed(test_case.Expected));
    EXPECT_EQ(FileContent(test_case.Output), test_case.Content);
  }
}

// Another process holds the file in the scanned folder all the while: it is
// refused as without a scanner, and keeps its content.
TEST_F(ScannerTest, AFileHeldElsewhereInTheScannedFolderIsStillRefused) {
  const ScannedCase cases[] = {
      {"Source", "read first 3 bytes of a.txt", "", OpenFailure("a.txt"),
       "a.txt", SourceText()},
      {"ExistingOutput", "write first 3 bytes of a.txt to old.txt", "yes\n",
       Joined(OverwriteQuestion("old.txt"), WriteFailure("old.txt")), "old.txt",
       OldText()}};
  for (const ScannedCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    OnAccessScanner scanner(PathOf(""), kScannerHold);
    if (!scanner.Failure().empty()) GTEST_SKIP() << scanner.Failure();
    const Clock::duration plain = PlainRunTime();
    FileHolder holder(PathOf(test_case.Output), HoldAccess::kRead);
    ASSERT_EQ(holder.Failure(), "");
    Clock::duration took{};
    RunResult result =
        RunTimed(Command(test_case.Command, test_case.Answers), &took);
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output, Printed(test_case.Expected));
    EXPECT_LT(took, plain + kRefusalLimit)
        << "refused after " << MillisecondsOf(took) << " ms, where a run "
        << "that reads takes " << MillisecondsOf(plain) << " ms";
    EXPECT_EQ(FileContent(test_case.Output), test_case.Content);
  }
}

// A scanner that holds every file of scanned/ for longer than the program
// waits is taken for a process that has the file open: the source is
// refused, and so is a new output, which is removed again. The source of
// the output lies outside the folder.
TEST_F(ScannerTest, AFileHeldLongerThanAMomentIsRefusedWithinASecond) {
  const ScannedCase cases[] = {
      {"Source", "read first 3 bytes of scanned/in.txt", "",
       OpenFailure("scanned/in.txt"), nullptr, std::nullopt},
      {"NewOutput", "write first 3 bytes of a.txt to scanned/new.txt", "",
       WriteFailure("scanned/new.txt"), "scanned/new.txt", std::nullopt}};
  for (const ScannedCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    ASSERT_EQ(mkdir(PathOf("scanned").c_str(), 0755), 0);
    MakeFile("scanned/in.txt", SourceText());
    const Clock::duration plain = PlainRunTime();
    OnAccessScanner scanner(PathOf("scanned"), milliseconds(3000));
    if (!scanner.Failure().empty()) GTEST_SKIP() << scanner.Failure();
    Clock::duration took{};
    RunResult result =
        RunTimed(Command(test_case.Command, test_case.Answers), &took);
    EXPECT_GT(scanner.Answered(), 0) << "the scanner saw no open";
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output, Printed(test_case.Expected));
    EXPECT_LT(took, plain + kRefusalLimit)
        << "refused after " << MillisecondsOf(took) << " ms, where a run "
        << "that reads takes " << MillisecondsOf(plain) << " ms";
    // The source is not looked at: an open of it would wait for the
    // scanner. Finding the new output gone opens nothing.
    if (test_case.Output != nullptr) {
      EXPECT_EQ(FileContent(test_case.Output), test_case.Content);
    }
  }
}

}  // namespace
}  // namespace e2e
