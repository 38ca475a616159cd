// End-to-end tests of leases, the exclusion on Linux: an output on which
// another process holds a lease, writers that wait for the source or the
// output while the program copies, reads or writes the part (they get in
// once the part is complete, or, where their wait outlasts the break time,
// make the program fail as the kernel has let them in), and files that an
// on-access scanner holds open for a moment after each open. The tests hold
// and break them as another program would. Linux only: a lease is a lock of
// Linux that wine's own sharing of files does not know, and that the program
// of POSIX alone does not take, so the cases are skipped for both; those
// that set the system's lease break time and those of the scanner need root.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "holder.h"
#include "new_output.h"
#include "preload.h"
#include "program_test.h"
#include "scanner.h"
#include "test/lease_break_time.h"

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

// A duration in whole milliseconds, for a failure report.
long long MillisecondsOf(Clock::duration duration) {
  return std::chrono::duration_cast<milliseconds>(duration).count();
}

// ---------------------------------------------------------------------------
// Writers that wait for a file that the program holds. Another program's
// open of the source or the output for writing (an editor's autosave, a sync
// client, a log rotation) begins the break of the lease and waits, for as
// long as the break time, while the program reads, writes or copies the
// part, which is slowed meanwhile. Within the break time the program does its
// work and releases the files, and only then is the writer let in; once the
// break time has passed, the kernel has let it in, and the program fails as
// the file may have changed.

// The bytes that a writer appends.
const char kWritersBytes[] = "XYZ";

// What a case takes away from the program, to make it take another route or
// tell of a break otherwise.
enum class TakenAway {
  kNothing,
  // Unnamed files (TakeAwayUnnamedFiles): a new output is created under its
  // name, and an overwrite goes through memory.
  kUnnamedFiles,
  // Copies inside the kernel (the copy preload's fault "nocopy"): a new
  // output is filled through memory.
  kKernelCopies,
  // Queued signals (RLIMIT_SIGPENDING 0): the kernel cannot queue the
  // lease's own signal and raises SIGIO, which must not end the program; the
  // looks at the lease alone tell when the break began.
  kQueuedSignals,
};

// A writer that waits for the source or the output during the copy, the read
// or the write of the part, on each of the program's routes to an output,
// and gets in once the part is complete: "Done.", the output holds exactly
// the part, and the writer's bytes follow the part in the output, or the
// source's text in the source. The command is always "write first 3 bytes
// of a.txt to" the output.
struct WaitingWriterCase {
  const char* Name;
  // The output, made beforehand with the old text when it exists; the
  // overwrite question is then answered "yes".
  const char* Output;
  bool OutputExists;
  // The call that is slowed ("read" or "write"), and where set the file
  // whose calls alone are slowed (the slow_transfer preload).
  const char* Slowed;
  const char* SlowedFile;
  // The file that the writer waits to open: a.txt or the output.
  const char* Written;
  TakenAway Without;
};

class WaitingWriterTest
    : public LeaseTest,
      public ::testing::WithParamInterface<WaitingWriterCase> {};

// How long each slowed call waits, and the break time, far longer, under
// which the writers wait.
constexpr milliseconds kWriterSlowdown{1500};
constexpr int kLongBreakTime = 20;

// Takes away from the run what the case says.
void TakeAway(TakenAway what, RunOptions* options) {
  switch (what) {
    case TakenAway::kNothing:
      break;
    case TakenAway::kUnnamedFiles:
      TakeAwayUnnamedFiles(options);
      break;
    case TakenAway::kKernelCopies:
      AddPreloaded(options, PreloadLibrary("copy_fault"),
                   {"SNIPWELL_E2E_COPY_FAULT=nocopy"});
      break;
    case TakenAway::kQueuedSignals:
      options->Limits.push_back({RLIMIT_SIGPENDING, 0});
      break;
  }
}

TEST_P(WaitingWriterTest, GetsInOnceThePartIsComplete) {
  if (std::string why = WhyNoPreload(); !why.empty()) GTEST_SKIP() << why;
  const WaitingWriterCase& test_case = GetParam();
  scratch::LeaseBreakTime break_time(kLongBreakTime);
  if (!break_time.Failure().empty()) GTEST_SKIP() << break_time.Failure();
  const std::string output = test_case.Output;
  if (test_case.OutputExists) MakeFile(output, OldText());
  RunOptions options = Command("write first 3 bytes of a.txt to " + output,
                               test_case.OutputExists ? "yes\n" : "");
  TakeAway(test_case.Without, &options);
  if (test_case.SlowedFile != nullptr) {
    options.Environment.push_back("SNIPWELL_E2E_SLOW_FILE=" +
                                  PathOf(test_case.SlowedFile));
  }
  const Clock::time_point deadline = Clock::now() + options.TimeLimit;
  const std::string written = PathOf(test_case.Written);
  Clock::duration waited{};
  bool appended = false;
  RunResult result = RunSlowed(
      options, test_case.Slowed, kWriterSlowdown,
      [&] {
        // The open waits for the lease. An unnamed new output has no name
        // until it is complete: the writer then waits for the name as well.
        const Clock::time_point start = Clock::now();
        int file = -1;
        while ((file = open(written.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC)) <
                   0 &&
               errno == ENOENT && Clock::now() < deadline) {
          std::this_thread::sleep_for(milliseconds(10));
        }
        waited = Clock::now() - start;
        if (file < 0) return false;
        const bool stored = write(file, kWritersBytes, 3) == 3;
        return close(file) == 0 && stored;
      },
      &appended);
  ASSERT_TRUE(appended) << "the writer did not get in";
  EXPECT_GE(waited, kWriterSlowdown / 2)
      << "the writer got in after " << MillisecondsOf(waited)
      << " ms, while the program still held the file";
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(
      result.Output,
      Printed(test_case.OutputExists ? Joined(OverwriteQuestion(output), Done())
                                     : Done()));
  const bool output_written = output == test_case.Written;
  EXPECT_EQ(FileContent(output),
            std::string("abc") + (output_written ? kWritersBytes : ""));
  if (!output_written) {
    EXPECT_EQ(FileContent(test_case.Written), SourceText() + kWritersBytes);
  }
}

// A new output is unnamed until it is complete, so that there the writer
// waits for its name, or created under its name where unnamed files are
// taken away. An existing output is copied to after "yes" from an aside
// file, or written from memory; the part is taken from the source before the
// question, and only the calls on the file that the writer waits for are
// slowed. A refused copy fills the new output through memory.
INSTANTIATE_TEST_SUITE_P(
    Leases, WaitingWriterTest,
    ::testing::Values(
        WaitingWriterCase{"NewOutputWaitsOnTheSource", "new.txt", false, "read",
                          nullptr, "a.txt", TakenAway::kNothing},
        WaitingWriterCase{"NewOutputWaitsOnTheOutput", "new.txt", false,
                          "write", nullptr, "new.txt", TakenAway::kNothing},
        WaitingWriterCase{"NamedNewOutputWaitsOnTheOutput", "new.txt", false,
                          "write", nullptr, "new.txt",
                          TakenAway::kUnnamedFiles},
        WaitingWriterCase{"AsideFileWaitsOnTheSource", "old.txt", true, "read",
                          "a.txt", "a.txt", TakenAway::kNothing},
        WaitingWriterCase{"AsideFileWaitsOnTheOutput", "old.txt", true, "write",
                          "old.txt", "old.txt", TakenAway::kNothing},
        WaitingWriterCase{"ThroughMemoryWaitsOnTheSource", "old.txt", true,
                          "read", "a.txt", "a.txt", TakenAway::kUnnamedFiles},
        WaitingWriterCase{"ThroughMemoryWaitsOnTheOutput", "old.txt", true,
                          "write", "old.txt", "old.txt",
                          TakenAway::kUnnamedFiles},
        WaitingWriterCase{"RefusedCopyWaitsOnTheSource", "new.txt", false,
                          "read", nullptr, "a.txt", TakenAway::kKernelCopies},
        WaitingWriterCase{"BreakToldBySigioWaitsOnTheSource", "new.txt", false,
                          "read", nullptr, "a.txt", TakenAway::kQueuedSignals}),
    CaseName());

// The program's read or write of a file is slowed past the break time (a
// second), and a writer of the test waits for the file meanwhile: once the
// kernel has taken the lease back, the writer gets in and changes the file,
// and the program fails. A part for a new output is copied by the kernel
// while both files are held, so the same writer gets in during the copy; a
// part for an existing output is read into memory or copied into an aside
// file, then written or copied after the question. A lease taken on a retry,
// after an on-access scanner has let the file go, is watched as any other; and
// a break is timed from the program's last look at the lease, not from the late
// handling of its signal by a program that was stopped meanwhile.
enum class Meanwhile {
  kNothing,
  // A scanner holds each file of the working folder for a moment after each
  // open, so that the program's leases are taken on a retry.
  kScanned,
  // The program is stopped (SIGSTOP) while the writer waits and gets in, and
  // goes on (SIGCONT) only after that: the handler of the lease's signal
  // runs only then, long after the break began.
  kStopped,
};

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
  // What else happens meanwhile.
  Meanwhile Also;
  // Whether the program keeps its unnamed files, so that the part for an
  // existing output is set aside in one before the question. They are taken
  // away otherwise: the writer opens a new output by its name, which it has
  // during the copy only where it is created under it.
  bool KeepsUnnamedFiles = false;
};

class RevokedLeaseTest
    : public LeaseTest,
      public ::testing::WithParamInterface<RevokedLeaseCase> {};

// How long the scanner holds each file: long enough that the program's
// first request of the lease is surely refused, short enough that a retry
// gets it.
constexpr milliseconds kRetriedHold{50};

TEST_P(RevokedLeaseTest, IsNeverDone) {
  if (std::string why = WhyNoPreload(); !why.empty()) GTEST_SKIP() << why;
  const RevokedLeaseCase& test_case = GetParam();
  scratch::LeaseBreakTime break_time(1);
  if (!break_time.Failure().empty()) GTEST_SKIP() << break_time.Failure();
  if (test_case.OutputExists) {
    ASSERT_TRUE(WriteFileBytes(PathOf(test_case.Output), OldText()));
  }
  std::optional<OnAccessScanner> scanner;
  if (test_case.Also == Meanwhile::kScanned) {
    scanner.emplace(PathOf(""), kRetriedHold);
    if (!scanner->Failure().empty()) GTEST_SKIP() << scanner->Failure();
  }
  // A stopped program's slowed call waits what was left of its wait at the
  // stop once more after the program goes on: at most half a second, so
  // that the program looks at the lease sooner than the break time after the
  // late handling of the lease's signal.
  const bool stopped = test_case.Also == Meanwhile::kStopped;
  const milliseconds slowdown{stopped ? 500 : 4000};
  RunOptions options = Command(test_case.Command, "yes\n");
  if (!test_case.KeepsUnnamedFiles) TakeAwayUnnamedFiles(&options);
  bool intruded = false;
  RunResult result = RunSlowed(
      options, test_case.Slowed, slowdown,
      [&] {
        const int program = SlowedProgram();
        if (stopped && kill(program, SIGSTOP) != 0) return false;
        // This open waits until the kernel has taken the lease back.
        int file = open(PathOf(test_case.File).c_str(), O_WRONLY | O_CLOEXEC);
        bool written = file >= 0 && pwrite(file, "XYZ", 3, 0) == 3;
        if (file >= 0) close(file);
        if (stopped && kill(program, SIGCONT) != 0) return false;
        return written;
      },
      &intruded);
  ASSERT_TRUE(intruded) << "the writer did not get in";
  if (scanner) {
    EXPECT_GT(scanner->Answered(), 0) << "the scanner saw no open";
  }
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
                         "a.txt", "out.bin", false, ReadFailure(),
                         Meanwhile::kNothing},
        RevokedLeaseCase{"WhileTheSourceIsRead",
                         "write first 3 bytes of a.txt to out.bin", "read",
                         "a.txt", "out.bin", true, ReadFailure(),
                         Meanwhile::kNothing},
        RevokedLeaseCase{"WhileTheSourceIsSetAside",
                         "write first 3 bytes of a.txt to out.bin", "read",
                         "a.txt", "out.bin", true, ReadFailure(),
                         Meanwhile::kNothing, true},
        RevokedLeaseCase{"WhileTheOutputIsCopiedTo",
                         "write first 3 bytes of a.txt to new.txt", "write",
                         "new.txt", "new.txt", false, WriteFailure("new.txt"),
                         Meanwhile::kNothing},
        RevokedLeaseCase{
            "WhileTheOutputIsWritten",
            "write first 3 bytes of a.txt to new.txt", "write", "new.txt",
            "new.txt", true,
            Joined(OverwriteQuestion("new.txt"), WriteFailure("new.txt")),
            Meanwhile::kNothing},
        RevokedLeaseCase{"WhileTheSourceIsCopiedAfterARetry",
                         "write first 3 bytes of a.txt to out.bin", "read",
                         "a.txt", "out.bin", false, ReadFailure(),
                         Meanwhile::kScanned},
        RevokedLeaseCase{"WhileTheOutputIsCopiedToAfterARetry",
                         "write first 3 bytes of a.txt to new.txt", "write",
                         "new.txt", "new.txt", false, WriteFailure("new.txt"),
                         Meanwhile::kScanned},
        RevokedLeaseCase{"WhileTheProgramIsStopped",
                         "write first 3 bytes of a.txt to out.bin", "read",
                         "a.txt", "out.bin", false, ReadFailure(),
                         Meanwhile::kStopped}),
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
