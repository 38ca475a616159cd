// The base of the end-to-end tests: a fixture that gives every test a fresh
// working directory, runs the program in it and checks how a run ended. The
// lines that the tests expect of the program come from test/program_texts.h,
// as those of the unit tests do.

#ifndef SNIPWELL_E2E_PROGRAM_TEST_H_
#define SNIPWELL_E2E_PROGRAM_TEST_H_

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "child_command.h"
#include "holder.h"
#include "runner.h"
#include "test/counting_text.h"
#include "test/program_texts.h"
#include "work_files.h"

namespace e2e {

// A test that runs a table of cases calls SetUp() again at the start of
// each case, as a test of its own would start: in a fresh, empty working
// directory, with the fixture's files made anew.
class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Runs the program in the working directory of the test.
  RunResult Run(RunOptions options);
  // Runs the program with these arguments and these bytes on standard input
  // (a file, so input ends after them).
  RunResult Run(const std::vector<std::string>& arguments,
                const std::string& input);
  // Runs the program without arguments; `input` holds the typed lines.
  RunResult RunTyped(const std::string& input);
  // Runs the program with each of its calls `call` ("read" or "write") on a
  // file slowed by `delay` (SlowLibrary), and meanwhile, in a thread of its
  // own, calls `act` once the first slowed call has begun, as another
  // process would act then. `acted` tells whether that moment came within
  // the run's time limit and `act` returned true.
  RunResult RunSlowed(RunOptions options, const std::string& call,
                      std::chrono::milliseconds delay,
                      const std::function<bool()>& act, bool* acted);

  // The absolute path of a name in the working directory, for the test's own
  // use. Commands always use the bare relative name.
  std::string PathOf(const std::string& name) const;
  // Creates or replaces a file in the working directory.
  void MakeFile(const std::string& name, const std::string& bytes);
  // Creates or replaces a sparse file of `size` bytes that begins with
  // `start`; the rest reads as zero bytes and takes no room on the disk.
  void MakeSparseFile(const std::string& name, const std::string& start,
                      std::uint64_t size);
  // The bytes of a file in the working directory, or nothing if it is absent.
  std::optional<std::string> FileContent(const std::string& name) const;

 private:
  std::optional<ScratchDirectory> directory_;
};

// The texts of the working files that many tests find: a.txt, a source of
// twenty letters, and old.txt, an output that exists already.
std::string SourceText();
std::string OldText();

// Gives every test a.txt and old.txt in its working directory.
class WorkingFileTest : public ProgramTest {
 protected:
  void SetUp() override;
};

// A run that a failure of the console ends while the program waits for a
// line: its arguments, what the program prints before the failure's line,
// and a working file with what it holds afterwards (nothing: it does not
// exist).
struct ConsoleFailureCase {
  const char* Name;
  std::vector<std::string> Arguments;
  std::string OutputBeforeFailure;
  const char* File;
  std::optional<std::string> Content;
};

// The runs, in the working files of WorkingFileTest, that wait for a line at
// each of the program's questions: the prompt, the pager's first answer and
// the overwrite question.
std::vector<ConsoleFailureCase> WaitingAtEveryQuestion();

// The sparse source of the tests of large parts: its first bytes, which are
// text, and its first `size` bytes, the rest of which read as zero bytes.
std::string SparseStart();
std::string SparsePart(std::size_t size);

// A run that must end by itself well within this; a hang is a failure of its
// own case, not a timeout of the suite.
constexpr std::chrono::milliseconds kHangLimit{15000};

// A run of the command, given as arguments, with these answers and a time
// limit against a hang.
RunOptions Command(const std::string& command, const std::string& input);

// An end of a FIFO that the test holds open as another program would, from
// its construction to its end. It stays apart from FileHolder: the test
// writes into the FIFO and takes its bytes out through this very descriptor,
// with the open's own flags (O_NONBLOCK, O_RDWR), while a FileHolder only
// keeps a file open, for the Windows program in a process of its own.
class FifoEnd {
 public:
  FifoEnd(const std::string& path, int flags);
  ~FifoEnd();
  FifoEnd(const FifoEnd&) = delete;
  FifoEnd& operator=(const FifoEnd&) = delete;

  // The descriptor; negative when the open failed.
  int Get() const { return descriptor_; }

 private:
  int descriptor_;
};

// The bytes still waiting in a FIFO, taken out through `reader` without
// waiting for more.
std::string WaitingBytes(int reader);

// Names each instance of a parameterized test after the `Name` of its case.
struct CaseName {
  template <typename Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return info.param.Name;
  }
};

// A case of a parameterized test prints as its name, in test listings and
// failure reports. The cases live in the unnamed namespace of their file, so
// a file with such a test brings this in there, where the printer looks:
// `using e2e::operator<<;`.
template <typename Case>
auto operator<<(std::ostream& stream, const Case& test_case)
    -> decltype(stream << test_case.Name) {
  return stream << test_case.Name;
}

// The lines in which the pager shows a part without control bytes: 79 bytes
// each, the last one shorter.
Lines ScreenLines(const std::string& part);

// Everything that the pager prints for such a part when no answer aborts:
// the announcement, the lines and the count line, as lines and as the
// program's output.
Lines PagerLines(const std::string& part);
std::string PagerOutput(const std::string& part);

// Holds when the texts are equal. Otherwise it tells their sizes and where
// they begin to differ, rather than printing megabytes.
::testing::AssertionResult SameBytes(const std::string& actual,
                                     const std::string& expected);

// The libraries that the tests of faults preload into the program
// (e2e/preload_linux/): the ones built with the suite, or those that the
// settings SNIPWELL_E2E_REMOVE_LIBRARY, SNIPWELL_E2E_SLOW_LIBRARY,
// SNIPWELL_E2E_SHORT_WRITE_LIBRARY, SNIPWELL_E2E_INTERRUPTED_READ_LIBRARY,
// SNIPWELL_E2E_NETWORK_SHARE_LIBRARY, SNIPWELL_E2E_BLOCK_DEVICE_LIBRARY and
// SNIPWELL_E2E_COPY_FAULT_LIBRARY name, built for the processor of a
// program under an emulator.
std::string RemoveLibrary();
std::string SlowLibrary();
std::string ShortWriteLibrary();
std::string InterruptedReadLibrary();
std::string NetworkShareLibrary();
std::string BlockDeviceLibrary();
std::string CopyFaultLibrary();

// The setting of ASAN_OPTIONS that lets a program built with AddressSanitizer
// start with a library preloaded before the sanitizer's runtime.
std::string SanitizerOptions();

// The environment of a run with the library preloaded and these settings of
// its own, which a program built with AddressSanitizer accepts as well.
std::vector<std::string> Preloaded(const std::string& library,
                                   const std::vector<std::string>& settings);

// Why a library preloaded into the program under test cannot reach its
// calls, or nothing when it can: the Windows program under wine opens and
// transfers files in wine's server process, and a library preloaded into it
// acts on the calls of wine itself; a statically linked program has no
// dynamic loader, which alone preloads a library. A test that preloads one
// skips itself with this reason.
std::string WhyNoPreload();

// Why a case of what only the Linux program does, a lease, the room check
// of a memory cgroup or a copy inside the kernel, cannot run the program of
// POSIX alone (IsPosixOnlyProgram).
std::string LinuxOnly();

// Holds when the output is `before` and then exactly one line that reports
// the console failure `failure` (kReadingInputFailed, ...), whatever the
// system's reason.
::testing::AssertionResult FailureLineAfter(const std::string& output,
                                            const std::string& before,
                                            const std::string& failure);

// Holds when the run ended by itself with exit code 0, and (unless it is the
// Windows program under wine) wrote nothing to standard error.
::testing::AssertionResult EndedNormally(const RunResult& result);

// Holds when the run ended by itself with this exit code.
::testing::AssertionResult EndedWithCode(const RunResult& result, int code);

}  // namespace e2e

#endif  // SNIPWELL_E2E_PROGRAM_TEST_H_
