// The base of the end-to-end tests: a fixture that gives every test a fresh
// working directory, runs the program in it and checks how a run ended, with
// the working files and the texts that many tests share. The lines that the
// tests expect of the program come from test/program_texts.h, as those of
// the unit tests do. The preload libraries are in preload.h, the FIFOs in
// fifo.h, a file held by another program in holder.h.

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
#include "process.h"
#include "runner.h"
#include "test/byte_sizes.h"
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
  // file slowed by `delay` (the preload library slow_transfer), and meanwhile,
  // in a thread of its own, calls `act` once the first slowed call has begun,
  // as another process would act then. `acted` tells whether that moment came
  // within the run's time limit and `act` returned true.
  RunResult RunSlowed(RunOptions options, const std::string& call,
                      std::chrono::milliseconds delay,
                      const std::function<bool()>& act, bool* acted);
  // Within `act` of RunSlowed: the process ID of the program, which the
  // preload library writes into its marker as the slowed call begins; 0 when
  // it cannot be read within the hang limit.
  int SlowedProgram() const;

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

  // Whether the program starts at all under these limits (it shows its help
  // screen): a sanitizer build, wine and qemu-user reserve far more address
  // space than the program itself needs.
  bool StartsUnder(const std::vector<ResourceLimit>& limits);

 private:
  std::optional<ScratchDirectory> directory_;
};

// The texts of the working files that many tests find: a.txt, a source of
// twenty letters, and old.txt, an output that exists already.
std::string SourceText();
std::string OldText();

// The bytes from `first` to `last`, both included, in rising order.
std::string ByteRange(int first, int last);

// The 1000 bytes of values.bin, the source of the tests of parts and of
// outputs that need every byte value: each one once, then counting text.
std::string ValuesText();

// Gives every test a.txt and old.txt in its working directory.
class WorkingFileTest : public ProgramTest {
 protected:
  void SetUp() override;
};

// The sparse source of the tests of large parts: its first bytes, which are
// text, and its first `size` bytes, the rest of which read as zero bytes.
std::string SparseStart();
std::string SparsePart(std::size_t size);

// A run that must end by itself well within this; a hang is a failure of its
// own case, not a timeout of the suite.
constexpr std::chrono::milliseconds kHangLimit{15000};

// A run of the command, given as arguments (one text, or its words), with
// these answers and a time limit against a hang.
RunOptions Command(const std::string& command, const std::string& input);
RunOptions Command(const std::vector<std::string>& arguments,
                   const std::string& input);

// The limit of 200 MB of address space of the tests of memory, and why a
// case under it is skipped where the program cannot start in it.
std::vector<ResourceLimit> AddressSpaceLimit();
inline constexpr char kNoAddressSpace[] =
    "the program cannot start in 200 MB of address space (a sanitizer build, "
    "wine and qemu-user reserve far more; qemu's code buffer alone takes "
    "128 MiB)";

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
