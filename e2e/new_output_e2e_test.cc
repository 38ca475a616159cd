// End-to-end tests of new outputs, which are never seen unfinished under
// their names: each of the signals that end a process from a terminal or
// from another process (SIGINT, SIGTERM, SIGHUP, SIGQUIT), sent while the
// part is copied or written slowly, leaves nothing under the name, and the
// program ends by that signal, as a shell sees it; so does a signal before
// the output exists, and once the output is complete and closed it stays. A
// signal that the program's caller had it ignore stays ignored. Each case runs
// on the program's own way of making a new output (on Linux an unnamed file,
// named once complete) and on a file created under its name at once, which
// the Linux program is made to take by a preloaded library, as where the
// file system has no unnamed files (new_output.h); the program of POSIX
// alone always takes it. The preloaded libraries cannot reach the Windows
// program under wine, and the cases are skipped there: the Windows program
// has cases of its own, Ctrl+C at its console while it writes a new output
// and while it waits for an answer.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "new_output.h"
#include "preload.h"
#include "program_test.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;

// The signals that end a process from outside, and what each stands for.
struct EndSignal {
  const char* Name;
  int Number;
};

constexpr EndSignal kEndSignals[] = {{"SIGINT (^C)", SIGINT},
                                     {"SIGTERM (kill)", SIGTERM},
                                     {"SIGHUP (the terminal closed)", SIGHUP},
                                     {"SIGQUIT (^\\)", SIGQUIT}};

// The ways of making the new output that every case runs on.
struct Route {
  const char* Name;
  // Created under its name (TakeAwayUnnamedFiles) rather than the
  // program's own way.
  bool Named;
};

constexpr Route kRoutes[] = {{"the program's own way", false},
                             {"created under its name", true}};

// Each case has source.bin, a part of 2 MB and more, in its working
// directory.
class NewOutputTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (std::string why = WhyNoPreload(); !why.empty()) GTEST_SKIP() << why;
    MakeFile("source.bin", Source());
  }

  static std::string Source() { return CountingText(3000000); }
  static std::string Part() { return Source().substr(0, 2000000); }

  // The command that writes the part to new.bin, with the route's settings,
  // and without core files for SIGQUIT.
  static RunOptions WritePart(const Route& route) {
    RunOptions options =
        Command("write first 2000000 bytes of source.bin to new.bin", "");
    options.Limits = {{RLIMIT_CORE, 0}};
    if (route.Named) TakeAwayUnnamedFiles(&options);
    return options;
  }

  // The names in the working directory other than those of the test's own
  // files: what the program left there.
  std::set<std::string> LeftBehind() const {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(PathOf(""), error)) {
      names.insert(entry.path().filename().string());
    }
    for (const char* own : {"source.bin", "transfer-started"}) {
      names.erase(own);
    }
    return names;
  }

  // Sends the signal to the program whose slowed call has begun.
  bool Signal(int number) {
    int program = SlowedProgram();
    return program > 0 && kill(program, number) == 0;
  }
};

::testing::AssertionResult EndedBySignal(const RunResult& result, int number) {
  if (result.Signaled && result.SignalNumber == number) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "ended " << (result.Exited ? "with code " : "by signal ")
         << (result.Exited ? result.ExitCode : result.SignalNumber)
         << " instead of by signal " << number << ": " << result.Failure
         << result.ErrorOutput;
}

// The signal comes while the kernel copies the part, or while the part is
// written from memory where the kernel refuses the copy: nothing of it is
// left, and the program ends by the signal without a word.
TEST_F(NewOutputTest, ASignalDuringTheCopyLeavesNothingUnderTheName) {
  for (const Route& route : kRoutes) {
    for (bool through_memory : {false, true}) {
      for (const EndSignal& end : kEndSignals) {
        SCOPED_TRACE(std::string(end.Name) + ", " + route.Name +
                     (through_memory ? ", through memory" : ", copied"));
        SetUp();
        RunOptions options = WritePart(route);
        if (through_memory) {
          AddPreloaded(&options, PreloadLibrary("copy_fault"),
                       {"SNIPWELL_E2E_COPY_FAULT=nocopy"});
        }
        bool signaled = false;
        RunResult result = RunSlowed(
            options, "write", milliseconds(10000),
            [&] { return Signal(end.Number); }, &signaled);
        ASSERT_TRUE(signaled) << "no signal was sent during the write";
        EXPECT_TRUE(EndedBySignal(result, end.Number));
        EXPECT_EQ(result.Output, "");
        EXPECT_EQ(LeftBehind(), std::set<std::string>());
      }
    }
  }
}

// The signal comes while the part is read into memory, before any output
// exists: a source without a length (/dev/zero) is read first, and so is
// every source of the program of POSIX alone. Nothing was made, and the
// program ends by the signal.
TEST_F(NewOutputTest, ASignalBeforeTheOutputExistsEndsTheProgramAsEver) {
  for (const Route& route : kRoutes) {
    for (const EndSignal& end : kEndSignals) {
      SCOPED_TRACE(std::string(end.Name) + ", " + route.Name);
      SetUp();
      RunOptions options = WritePart(route);
      options.Arguments =
          Words("write first 1000 bytes of /dev/zero to new.bin");
      bool signaled = false;
      RunResult result = RunSlowed(
          options, "read", milliseconds(10000),
          [&] { return Signal(end.Number); }, &signaled);
      ASSERT_TRUE(signaled) << "no signal was sent during the read";
      EXPECT_TRUE(EndedBySignal(result, end.Number));
      EXPECT_EQ(result.Output, "");
      EXPECT_EQ(LeftBehind(), std::set<std::string>());
    }
  }
}

// The signal comes once the output is complete and closed, as after
// "Done.", in the final wait for a line: the output stays, and the program
// ends by the signal.
TEST_F(NewOutputTest, ASignalAfterTheOutputIsClosedLeavesIt) {
  for (const Route& route : kRoutes) {
    for (const EndSignal& end : kEndSignals) {
      SCOPED_TRACE(std::string(end.Name) + ", " + route.Name);
      SetUp();
      RunOptions options = WritePart(route);
      options.InputKind = InputKind::kPipe;
      options.InputHold = kHangLimit;
      bool signaled = false;
      RunResult result = RunSlowed(
          options, "write", milliseconds(1),
          [&] {
            return AwaitUntil(Clock::now() + kHangLimit,
                              [&] {
                                return FileContent("new.bin") == Part() &&
                                       !SomeProcessHasOpen(PathOf("new.bin"));
                              }) &&
                   Signal(end.Number);
          },
          &signaled);
      ASSERT_TRUE(signaled) << "no signal was sent after the close";
      EXPECT_TRUE(EndedBySignal(result, end.Number));
      std::optional<std::string> content = FileContent("new.bin");
      ASSERT_TRUE(content.has_value());
      EXPECT_TRUE(SameBytes(*content, Part()));
    }
  }
}

// The program's caller had it ignore the signals, as nohup ignores SIGHUP
// and a shell without job control SIGINT and SIGQUIT for a background job:
// the signal sent during the copy changes nothing, and the part is written.
TEST_F(NewOutputTest, ASignalIgnoredFromTheStartStaysIgnored) {
  for (const Route& route : kRoutes) {
    for (const EndSignal& end : kEndSignals) {
      SCOPED_TRACE(std::string(end.Name) + ", " + route.Name);
      SetUp();
      RunOptions options = WritePart(route);
      options.IgnoredSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
      bool signaled = false;
      RunResult result = RunSlowed(
          options, "write", milliseconds(500),
          [&] { return Signal(end.Number); }, &signaled);
      ASSERT_TRUE(signaled) << "no signal was sent during the write";
      EXPECT_TRUE(EndedNormally(result));
      EXPECT_EQ(result.Output, Printed(Done()));
      std::optional<std::string> content = FileContent("new.bin");
      ASSERT_TRUE(content.has_value());
      EXPECT_TRUE(SameBytes(*content, Part()));
    }
  }
}

// Where the Linux program cannot make an unnamed file for the new output, it
// creates the output under its name, and the name is there during the copy:
// on a file system (or a kernel) without unnamed files, and without /proc to
// name one by. A folder that refuses the file for a reason of its own (a
// full disk) refuses a named file too: the write error, and nothing left.
// Without a fault, the name stays free until the part is complete.
TEST_F(NewOutputTest, AnUnnamedFileThatCannotBeMadeGivesWayToANamedOne) {
  if (IsPosixOnlyProgram()) GTEST_SKIP() << LinuxOnly();
  if (!MakesNewOutputsUnnamed(PathOf(""))) {
    GTEST_SKIP() << "the file system of the working directory has no "
                    "unnamed files";
  }
  struct FaultCase {
    const char* Fault;
    // The name is there while the part is copied.
    bool NamedDuringTheCopy;
    bool Done;
  };
  const FaultCase cases[] = {{"", false, true},      {"eopnotsupp", true, true},
                             {"eisdir", true, true}, {"einval", true, true},
                             {"noproc", true, true}, {"enospc", false, false}};
  for (const FaultCase& test_case : cases) {
    SCOPED_TRACE(*test_case.Fault != '\0' ? test_case.Fault : "no fault");
    SetUp();
    RunOptions options =
        Command("write first 2000000 bytes of source.bin to new.bin", "");
    if (*test_case.Fault != '\0') {
      TakeAwayUnnamedFiles(&options, test_case.Fault);
    }
    bool named = false;
    bool copied = false;
    RunResult result = RunSlowed(
        options, "write", milliseconds(500),
        [&] {
          struct stat status;
          named = lstat(PathOf("new.bin").c_str(), &status) == 0;
          return true;
        },
        &copied);
    EXPECT_EQ(copied, test_case.Done);
    EXPECT_EQ(named, test_case.NamedDuringTheCopy);
    EXPECT_TRUE(EndedNormally(result));
    if (!test_case.Done) {
      EXPECT_EQ(result.Output, Printed(WriteFailure("new.bin")));
      EXPECT_EQ(LeftBehind(), std::set<std::string>());
      continue;
    }
    EXPECT_EQ(result.Output, Printed(Done()));
    std::optional<std::string> content = FileContent("new.bin");
    ASSERT_TRUE(content.has_value());
    EXPECT_TRUE(SameBytes(*content, Part()));
  }
}

// A name that leads nowhere, a symbolic link whose file does not exist, is
// written through the link as any output. That file may be another
// program's to make, so a signal leaves it: the program still ends by the
// signal.
TEST_F(NewOutputTest, AFileMadeThroughALinkThatLedNowhereIsLeftToTheSignal) {
  ASSERT_EQ(symlink("target.bin", PathOf("new.bin").c_str()), 0);
  RunOptions options = WritePart(kRoutes[0]);
  bool signaled = false;
  RunResult result = RunSlowed(
      options, "write", milliseconds(10000), [&] { return Signal(SIGTERM); },
      &signaled);
  ASSERT_TRUE(signaled) << "no signal was sent during the write";
  EXPECT_TRUE(EndedBySignal(result, SIGTERM));
  EXPECT_TRUE(FileContent("target.bin").has_value());
}

// ---------------------------------------------------------------------------
// Ctrl+C at the console of the Windows program, which the launcher sends
// (RunOptions::ControlCOnceExists). The program lets the system end it, so
// that its exit code is the system's own for Ctrl+C (0xC000013A on
// Windows), the same while it writes a new output as while it waits for an
// answer before any output exists, when it has no handler of its own. Wine's
// default handler gives another code (0 in wine 8), which the cases compare
// alike. Its standard input stays open, so that only Ctrl+C ends it before
// the time limit.

class ControlCTest : public WorkingFileTest {
 protected:
  void SetUp() override {
    WorkingFileTest::SetUp();
    if (!IsWindowsProgram()) {
      GTEST_SKIP() << "Ctrl+C of a console is Windows's; the signals of "
                      "POSIX have the cases of NewOutputTest";
    }
  }

  // The command with its input held open, and Ctrl+C once `file` exists.
  static RunOptions Interrupted(const std::string& command,
                                const std::string& file) {
    RunOptions options = Command(command, "");
    options.InputKind = InputKind::kPipe;
    options.InputHold = kHangLimit;
    options.TimeLimit = kHangLimit;
    options.ControlCOnceExists = file;
    return options;
  }
};

// The program's full exit code as the launcher tells it after it sent
// Ctrl+C, or nothing when it sent none.
std::optional<std::string> ExitCodeAfterControlC(const RunResult& result) {
  const std::string kSent = "snipwell_e2e_launcher: Ctrl+C sent, exit code ";
  std::string::size_type at = result.ErrorOutput.find(kSent);
  if (at == std::string::npos) return std::nullopt;
  return result.ErrorOutput.substr(at + kSent.size(), 10);
}

// Ctrl+C while the part is written to a new output: the output is gone,
// nothing is printed, and the program ends as it does by Ctrl+C while it
// waits for an answer before any output exists, which leaves the existing
// output as it was. (What the program printed is still in its buffer then,
// its standard output being a file, and is lost with it.) The part is
// large, so that its write is still under way when the launcher sees the
// output's name.
TEST_F(ControlCTest, ControlCDuringTheWriteLeavesNoNewOutput) {
  std::thread go([&] {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    WriteFileBytes(PathOf("go"), "");
  });
  RunResult asked =
      Run(Interrupted("write first 3 bytes of a.txt to old.txt", "go"));
  go.join();
  std::optional<std::string> expected = ExitCodeAfterControlC(asked);
  ASSERT_TRUE(expected.has_value()) << asked.ErrorOutput;
  EXPECT_FALSE(asked.TimedOut);
  EXPECT_EQ(FileContent("old.txt"), OldText());

  // On a busy machine Ctrl+C may come only once the part is written, and
  // then finds the output complete, which is no fault of the program: the
  // run is made again, up to three times. An output that holds less than
  // the part is one that Ctrl+C left.
  const std::uint64_t kPart = 600 * kMegabyte;
  MakeSparseFile("sparse.bin", "", 2000 * kMegabyte);
  RunResult result;
  struct stat status = {};
  bool left = false;
  for (int attempt = 0; attempt < 3; ++attempt) {
    result = Run(
        Interrupted("write first 600 MB of sparse.bin to new.bin", "new.bin"));
    left = stat(PathOf("new.bin").c_str(), &status) == 0;
    if (!left || static_cast<std::uint64_t>(status.st_size) != kPart) break;
    ASSERT_EQ(unlink(PathOf("new.bin").c_str()), 0);
  }
  std::optional<std::string> code = ExitCodeAfterControlC(result);
  ASSERT_TRUE(code.has_value()) << result.ErrorOutput;
  EXPECT_FALSE(left) << "Ctrl+C left " << status.st_size << " bytes of "
                     << kPart;
  EXPECT_EQ(result.Output, "");
  EXPECT_EQ(*code, *expected);
  EXPECT_FALSE(result.TimedOut);
}

}  // namespace
}  // namespace e2e
