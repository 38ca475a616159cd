// The fixture that the end-to-end tests share, and the checks of a run's end.

#include "program_test.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "preload.h"
#include "process.h"
#include "test/byte_sizes.h"

namespace e2e {

namespace {

// The marker of the slowed calls, in the working directory.
constexpr char kSlowedMarker[] = "transfer-started";

// A few bytes of a text from `offset` on, for a failure report.
std::string Excerpt(const std::string& text, std::size_t offset) {
  // An offset at the end of the text is usual here: SameBytes passes one when either text is a
  // prefix of the other. It gives an empty excerpt, and one beyond the end never reaches substr,
  // which would throw.
  return offset < text.size() ? text.substr(offset, 40) : std::string();
}

}  // namespace

void ProgramTest::SetUp() {
  directory_.emplace();
  ASSERT_FALSE(directory_->Path().empty()) << "no scratch directory";
}

RunResult ProgramTest::Run(RunOptions options) {
  // Replaces whatever directory the caller set, so the names given to PathOf, MakeFile and
  // FileContent mean the same files that the program sees.
  options.WorkingDirectory = directory_->Path();
  return RunChild(options);
}

RunResult ProgramTest::Run(const std::vector<std::string>& arguments,
                           const std::string& input) {
  RunOptions options;
  options.Arguments = arguments;
  options.Input = input;
  return Run(options);
}

RunResult ProgramTest::RunTyped(const std::string& input) {
  return Run({}, input);
}

// Run blocks until the program has ended, so `act` runs on a second thread while this one waits.
// `act` is called only once the marker exists, and `*acted` is true only when it was called and
// returned true.
RunResult ProgramTest::RunSlowed(RunOptions options, const std::string& call,
                                 std::chrono::milliseconds delay,
                                 const std::function<bool()>& act,
                                 bool* acted) {
  const std::string marker = PathOf(kSlowedMarker);
  std::vector<std::string> settings = {
      "SNIPWELL_E2E_SLOW_CALL=" + call,
      "SNIPWELL_E2E_SLOW_MS=" + std::to_string(delay.count()),
      "SNIPWELL_E2E_SLOW_MARKER=" + marker};
  AddPreloaded(&options, PreloadLibrary("slow_transfer"), settings);
  const Clock::time_point deadline = Clock::now() + options.TimeLimit;
  std::atomic<bool> ended{false};
  auto begun = [&] { return access(marker.c_str(), F_OK) == 0; };
  *acted = false;
  std::thread actor([&] {
    // Watches `ended` as well as the marker, so that a program that ends without a slowed call
    // does not hold this thread until the deadline. The marker is then looked at once more,
    // because the wait also stops for that end or for the deadline.
    AwaitUntil(deadline, [&] { return ended || begun(); });
    *acted = begun() && act();
  });
  RunResult result = Run(options);
  // Must come before the join, which would otherwise wait for the rest of the time limit when no
  // marker was made.
  ended = true;
  // The thread uses locals of this function by reference and writes `*acted`, so it has to finish
  // before the return.
  actor.join();
  return result;
}

// The slowed library creates the marker empty and writes the process ID afterwards. An absent or
// empty marker reads as 0 here and the wait goes on. The result is still 0 when no ID came within
// kHangLimit; a caller must not hand that to kill, which takes 0 as its own process group.
int ProgramTest::SlowedProgram() const {
  int process = 0;
  AwaitUntil(Clock::now() + kHangLimit, [&] {
    process = std::atoi(FileContent(kSlowedMarker).value_or("").c_str());
    return process > 0;
  });
  return process;
}

std::string ProgramTest::PathOf(const std::string& name) const {
  return directory_->PathOf(name);
}

void ProgramTest::MakeFile(const std::string& name, const std::string& bytes) {
  ASSERT_TRUE(WriteFileBytes(PathOf(name), bytes)) << "cannot write " << name;
}

void ProgramTest::MakeSparseFile(const std::string& name,
                                 const std::string& start, std::uint64_t size) {
  // truncate extends the file past `start` with bytes that read as zero, without writing them. A
  // size below that of `start` would cut the start short instead.
  ASSERT_TRUE(WriteFileBytes(PathOf(name), start) &&
              truncate(PathOf(name).c_str(), static_cast<off_t>(size)) == 0)
      << "cannot make the sparse file " << name;
}

std::optional<std::string> ProgramTest::FileContent(
    const std::string& name) const {
  return ReadFileBytes(PathOf(name));
}

// Tells whether the program can run at all under these limits, by its plainest command: exit code
// 0 and, except for a Windows program, nothing on standard error.
bool ProgramTest::StartsUnder(const std::vector<ResourceLimit>& limits) {
  RunOptions help;
  help.Arguments = {"help"};
  help.Limits = limits;
  return EndedNormally(Run(help));
}

std::string SourceText() { return "abcdefghijklmnopqrst"; }

std::string OldText() { return "old content"; }

std::string ByteRange(int first, int last) {
  std::string bytes;
  // The counter is an int because `last` is included: a byte-sized one could never pass 255, and
  // the loop for 0 to 255 would not end.
  for (int value = first; value <= last; ++value) {
    bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

std::string ValuesText() { return ByteRange(0, 255) + CountingText(744); }

void WorkingFileTest::SetUp() {
  // Comes first, since MakeFile needs the scratch directory that it creates.
  ProgramTest::SetUp();
  MakeFile("a.txt", SourceText());
  MakeFile("old.txt", OldText());
}

std::string SparseStart() { return CountingText(1000); }

std::string SparsePart(std::size_t size) {
  std::string part = SparseStart();
  // Cuts the start when `size` is smaller and pads it with zeros when larger, which equals the
  // first `size` bytes of a longer file that MakeSparseFile makes from SparseStart.
  part.resize(size, '\0');
  return part;
}

RunOptions Command(const std::string& command, const std::string& input) {
  // Splits at white space, so an argument that is empty or holds a space needs the overload that
  // takes a vector.
  return Command(Words(command), input);
}

RunOptions Command(const std::vector<std::string>& arguments,
                   const std::string& input) {
  RunOptions options;
  options.Arguments = arguments;
  options.Input = input;
  options.TimeLimit = kHangLimit;
  return options;
}

std::vector<ResourceLimit> AddressSpaceLimit() {
  return {{RLIMIT_AS, 200 * kMegabyte}};
}

Lines ScreenLines(const std::string& part) {
  Lines lines;
  // A part of 200 bytes gives lines of 79, 79 and 42. One of 158 gives two full lines with no
  // empty one after them, and an empty part gives none.
  for (std::size_t start = 0; start < part.size(); start += 79) {
    lines.push_back(part.substr(start, 79));
  }
  return lines;
}

Lines PagerLines(const std::string& part) {
  return Joined(PagerAnnouncement(), ScreenLines(part),
                BytesPrinted(part.size()));
}

std::string PagerOutput(const std::string& part) {
  return Printed(PagerLines(part));
}

::testing::AssertionResult SameBytes(const std::string& actual,
                                     const std::string& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  std::size_t common = std::min(actual.size(), expected.size());
  // The search stops at the shorter length, because mismatch would read past the end of `expected`
  // otherwise. For "abc" against "abcd" it finds no difference in 3 bytes, so `at` is 3 and the
  // excerpts are "" and "d".
  std::size_t at =
      std::mismatch(actual.begin(),
                    actual.begin() + static_cast<std::ptrdiff_t>(common),
                    expected.begin())
          .first -
      actual.begin();
  return ::testing::AssertionFailure()
         << actual.size() << " bytes instead of " << expected.size()
         << ", different from byte " << at << " on: \"" << Excerpt(actual, at)
         << "\" instead of \"" << Excerpt(expected, at) << "\"";
}

::testing::AssertionResult FailureLineAfter(const std::string& output,
                                            const std::string& before,
                                            const std::string& failure) {
  // An output shorter than `before` compares unequal too, so the substr after this check starts
  // within the text.
  if (output.compare(0, before.size(), before) != 0) {
    return ::testing::AssertionFailure()
           << "the output does not begin as expected: "
           << SameBytes(output.substr(0, before.size()), before).message();
  }
  const std::string rest = output.substr(before.size());
  const std::string start = ConsoleFailure(failure, "").front();
  // The first line end has to be the last two bytes of the rest, so a second line after the
  // failure is refused. What stands between `start` and that line end is not checked.
  if (rest.rfind(start, 0) != 0 || rest.find("\r\n") != rest.size() - 2) {
    return ::testing::AssertionFailure()
           << "not one line of the console failure \"" << start << "\": \""
           << rest << "\"";
  }
  return ::testing::AssertionSuccess();
}

std::string LinuxOnly() {
  return "the program of POSIX alone (SNIPWELL_SYSTEM=posix) takes no lease, "
         "checks no part against the memory left and copies nothing inside "
         "the system: the case tests what Linux alone does";
}

::testing::AssertionResult EndedWithCode(const RunResult& result, int code) {
  if (!result.Failure.empty()) {
    return ::testing::AssertionFailure() << "not run: " << result.Failure;
  }
  // Asked before the signal: ReapBy ends a late child with SIGKILL, and the report should name the
  // time limit rather than that signal.
  if (result.TimedOut) {
    return ::testing::AssertionFailure() << "killed at the time limit";
  }
  if (result.Signaled) {
    return ::testing::AssertionFailure()
           << "ended by signal " << result.SignalNumber;
  }
  if (!result.Exited || result.ExitCode != code) {
    return ::testing::AssertionFailure()
           << "exit code " << result.ExitCode << ", expected " << code;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult EndedNormally(const RunResult& result) {
  ::testing::AssertionResult ended = EndedWithCode(result, 0);
  if (!ended) return ended;
  // Wine may talk on standard error; the program itself never does.
  if (!IsWindowsProgram() && !result.ErrorOutput.empty()) {
    return ::testing::AssertionFailure()
           << "standard error holds: " << result.ErrorOutput;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace e2e
