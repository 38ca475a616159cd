// The fixture that the end-to-end tests share, and the checks of a run's end.

#include "program_test.h"

namespace e2e {

void ProgramTest::SetUp() {
  ASSERT_FALSE(directory_.Path().empty()) << "no scratch directory";
}

RunResult ProgramTest::Run(RunOptions options) {
  options.working_directory = directory_.Path();
  return RunProgram(options);
}

RunResult ProgramTest::Run(const std::vector<std::string>& arguments,
                           const std::string& input) {
  RunOptions options;
  options.arguments = arguments;
  options.input = input;
  return Run(options);
}

RunResult ProgramTest::RunTyped(const std::string& input) {
  return Run({}, input);
}

std::string ProgramTest::PathOf(const std::string& name) const {
  return directory_.PathOf(name);
}

void ProgramTest::MakeFile(const std::string& name, const std::string& bytes) {
  ASSERT_TRUE(WriteFileBytes(PathOf(name), bytes)) << "cannot write " << name;
}

std::optional<std::string> ProgramTest::FileContent(
    const std::string& name) const {
  return ReadFileBytes(PathOf(name));
}

std::string CountingText(std::size_t size) {
  std::string text;
  for (int number = 0; text.size() < size; ++number) {
    text += std::to_string(number) + ",";
  }
  text.resize(size);
  return text;
}

std::vector<std::string> PagerOpeningLines() {
  return {"Printing those bytes to screen.",
          "After each screen page, press ENTER to continue or",
          "type ABORT to abort."};
}

::testing::AssertionResult EndedWithCode(const RunResult& result, int code) {
  if (!result.failure.empty()) {
    return ::testing::AssertionFailure() << "not run: " << result.failure;
  }
  if (result.timed_out) {
    return ::testing::AssertionFailure() << "killed at the time limit";
  }
  if (result.signaled) {
    return ::testing::AssertionFailure()
           << "ended by signal " << result.signal_number;
  }
  if (!result.exited || result.exit_code != code) {
    return ::testing::AssertionFailure()
           << "exit code " << result.exit_code << ", expected " << code;
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult EndedNormally(const RunResult& result) {
  ::testing::AssertionResult ended = EndedWithCode(result, 0);
  if (!ended) return ended;
  // An emulator may talk on standard error; the program itself never does.
  if (!UsesPrefix() && !result.error_output.empty()) {
    return ::testing::AssertionFailure()
           << "standard error holds: " << result.error_output;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace e2e
