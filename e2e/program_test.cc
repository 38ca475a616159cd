// The fixture that the end-to-end tests share, and the checks of a run's end.

#include "program_test.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "process.h"
#include "program_linking.h"

namespace e2e {

namespace {

// A few bytes of a text from `offset` on, for a failure report.
std::string Excerpt(const std::string& text, std::size_t offset) {
  return offset < text.size() ? text.substr(offset, 40) : std::string();
}

// A library that a setting names, or the one built with the suite.
std::string LibraryOf(const char* setting, const char* built) {
  const char* library = std::getenv(setting);
  return library != nullptr ? library : built;
}

}  // namespace

void ProgramTest::SetUp() {
  directory_.emplace();
  ASSERT_FALSE(directory_->Path().empty()) << "no scratch directory";
}

RunResult ProgramTest::Run(RunOptions options) {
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

RunResult ProgramTest::RunSlowed(RunOptions options, const std::string& call,
                                 std::chrono::milliseconds delay,
                                 const std::function<bool()>& act,
                                 bool* acted) {
  const std::string marker = PathOf("transfer-started");
  std::vector<std::string> settings = {
      "SNIPWELL_E2E_SLOW_CALL=" + call,
      "SNIPWELL_E2E_SLOW_MS=" + std::to_string(delay.count()),
      "SNIPWELL_E2E_SLOW_MARKER=" + marker};
  options.Environment.insert(options.Environment.end(), settings.begin(),
                             settings.end());
  const std::vector<std::string> preloaded = Preloaded(SlowLibrary(), {});
  options.Environment.insert(options.Environment.end(), preloaded.begin(),
                             preloaded.end());
  const Clock::time_point deadline = Clock::now() + options.TimeLimit;
  std::atomic<bool> ended{false};
  auto begun = [&] { return access(marker.c_str(), F_OK) == 0; };
  *acted = false;
  std::thread actor([&] {
    AwaitUntil(deadline, [&] { return ended || begun(); });
    *acted = begun() && act();
  });
  RunResult result = Run(options);
  ended = true;
  actor.join();
  return result;
}

std::string ProgramTest::PathOf(const std::string& name) const {
  return directory_->PathOf(name);
}

void ProgramTest::MakeFile(const std::string& name, const std::string& bytes) {
  ASSERT_TRUE(WriteFileBytes(PathOf(name), bytes)) << "cannot write " << name;
}

void ProgramTest::MakeSparseFile(const std::string& name,
                                 const std::string& start, std::uint64_t size) {
  ASSERT_TRUE(WriteFileBytes(PathOf(name), start) &&
              truncate(PathOf(name).c_str(), static_cast<off_t>(size)) == 0)
      << "cannot make the sparse file " << name;
}

std::optional<std::string> ProgramTest::FileContent(
    const std::string& name) const {
  return ReadFileBytes(PathOf(name));
}

std::string SourceText() { return "abcdefghijklmnopqrst"; }

std::string OldText() { return "old content"; }

void WorkingFileTest::SetUp() {
  ProgramTest::SetUp();
  MakeFile("a.txt", SourceText());
  MakeFile("old.txt", OldText());
}

std::vector<ConsoleFailureCase> WaitingAtEveryQuestion() {
  return {
      {"AtPrompt", {}, kPrompt, "a.txt", SourceText()},
      {"AtFirstPagerAnswer", Words("read first 3 bytes of a.txt"),
       Printed(PagerAnnouncement()), "a.txt", SourceText()},
      {"AtOverwriteQuestion", Words("write first 3 bytes of a.txt to old.txt"),
       Printed(OverwriteQuestion("old.txt")), "old.txt", OldText()}};
}

std::string SparseStart() { return CountingText(1000); }

std::string SparsePart(std::size_t size) {
  std::string part = SparseStart();
  part.resize(size, '\0');
  return part;
}

RunOptions Command(const std::string& command, const std::string& input) {
  RunOptions options;
  options.Arguments = Words(command);
  options.Input = input;
  options.TimeLimit = kHangLimit;
  return options;
}

FifoEnd::FifoEnd(const std::string& path, int flags)
    : descriptor_(open(path.c_str(), flags | O_CLOEXEC)) {}

FifoEnd::~FifoEnd() {
  if (descriptor_ >= 0) close(descriptor_);
}

std::string WaitingBytes(int reader) {
  std::string taken;
  if (reader < 0 || fcntl(reader, F_SETFL, O_NONBLOCK) != 0) return taken;
  char chunk[4096];
  ssize_t count;
  while ((count = read(reader, chunk, sizeof chunk)) > 0) {
    taken.append(chunk, static_cast<std::size_t>(count));
  }
  return taken;
}

Lines ScreenLines(const std::string& part) {
  Lines lines;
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
  if (output.compare(0, before.size(), before) != 0) {
    return ::testing::AssertionFailure()
           << "the output does not begin as expected: "
           << SameBytes(output.substr(0, before.size()), before).message();
  }
  const std::string rest = output.substr(before.size());
  const std::string start = ConsoleFailure(failure, "").front();
  if (rest.rfind(start, 0) != 0 || rest.find("\r\n") != rest.size() - 2) {
    return ::testing::AssertionFailure()
           << "not one line of the console failure \"" << start << "\": \""
           << rest << "\"";
  }
  return ::testing::AssertionSuccess();
}

std::string RemoveLibrary() {
  return LibraryOf("SNIPWELL_E2E_REMOVE_LIBRARY", SNIPWELL_E2E_REMOVE_LIBRARY);
}

std::string SlowLibrary() {
  return LibraryOf("SNIPWELL_E2E_SLOW_LIBRARY", SNIPWELL_E2E_SLOW_LIBRARY);
}

std::string ShortWriteLibrary() {
  return LibraryOf("SNIPWELL_E2E_SHORT_WRITE_LIBRARY",
                   SNIPWELL_E2E_SHORT_WRITE_LIBRARY);
}

std::string InterruptedReadLibrary() {
  return LibraryOf("SNIPWELL_E2E_INTERRUPTED_READ_LIBRARY",
                   SNIPWELL_E2E_INTERRUPTED_READ_LIBRARY);
}

std::string NetworkShareLibrary() {
  return LibraryOf("SNIPWELL_E2E_NETWORK_SHARE_LIBRARY",
                   SNIPWELL_E2E_NETWORK_SHARE_LIBRARY);
}

std::string BlockDeviceLibrary() {
  return LibraryOf("SNIPWELL_E2E_BLOCK_DEVICE_LIBRARY",
                   SNIPWELL_E2E_BLOCK_DEVICE_LIBRARY);
}

std::string CopyFaultLibrary() {
  return LibraryOf("SNIPWELL_E2E_COPY_FAULT_LIBRARY",
                   SNIPWELL_E2E_COPY_FAULT_LIBRARY);
}

// AddressSanitizer wants its runtime first among the libraries and refuses
// to start after a preloaded one unless told not to.
std::string SanitizerOptions() {
  const char* options = std::getenv("ASAN_OPTIONS");
  std::string own = options == nullptr ? "" : std::string(options) + ":";
  return "ASAN_OPTIONS=" + own + "verify_asan_link_order=0";
}

std::vector<std::string> Preloaded(const std::string& library,
                                   const std::vector<std::string>& settings) {
  std::vector<std::string> environment = {"LD_PRELOAD=" + library};
  environment.insert(environment.end(), settings.begin(), settings.end());
  environment.push_back(SanitizerOptions());
  return environment;
}

std::string WhyNoPreload() {
  if (IsWindowsProgram()) {
    return "wine opens and transfers files in its server process, which the "
           "preloaded library does not reach";
  }
  // Read once: the program does not change while the suite runs.
  static const Linking linking =
      ProgramLinking(ProgramPath(EnvironmentValue("SNIPWELL_PROGRAM")));
  if (linking == Linking::kStatic) {
    return "the program is statically linked: it has no dynamic loader, "
           "which alone preloads a library";
  }
  return std::string();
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
