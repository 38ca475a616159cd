// Tests of the console operations over the fake platform: the line rules, the
// output buffering and what a console failure leaves behind.

#include "command/line_console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console.h"
#include "test/fake_platform.h"
#include "test/program_texts.h"
#include "test/run_program.h"

namespace {

using fake::Fake;

// Runs the console operations against input chunks, output types and failures set in Fake, and
// compares the lines returned, the writes recorded and the exit code. The console carries its fill
// counts and what it learnt of the handles from call to call, so SetUp resets the process before
// each test. A test sets the output type before its first PrintLine, because the console asks for
// it just once.
class LineConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override { harness::ResetProcess(); }

  std::vector<std::string> ReadLines(int count) {
    std::vector<std::string> lines;
    for (int index = 0; index < count; ++index) {
      // The start text makes a call that leaves the string untouched show up, where an empty one
      // would pass for an empty line.
      std::string line = "not read";
      InputLine(&line);
      lines.push_back(line);
    }
    return lines;
  }

  // Runs `action`, which must end the process, and returns the exit code.
  template <typename Action>
  int ExitCodeOf(Action action) {
    // The fake ends the process by throwing, so control comes back here and the test can still
    // look at what was written.
    try {
      action();
    } catch (const fake::ProcessEnded& end) {
      return end.ExitCode;
    }
    ADD_FAILURE() << "the process did not end";
    return -1;
  }
};

TEST_F(LineConsoleTest, LinesEndAtLineFeedsAndLoseEveryCarriageReturn) {
  // Chunk boundaries fall inside lines and between CR and LF.
  Fake.InputChunks = {"ab\r", "\ncd\r\n", "e\rf\n\n", std::string("g\0h\n", 4),
                      "last"};
  // The lengths keep the zero byte, at which a plain literal would stop. "last" has no LF and is
  // ended by the end of input; the two reads after it give empty lines.
  std::vector<std::string> expected = {
      "ab", "cd", "ef", "", std::string("g\0h", 3), "last", "", ""};
  EXPECT_EQ(ReadLines(8), expected);
}

TEST_F(LineConsoleTest, InputStaysAtItsEndOnceReached) {
  Fake.InputChunks = {"only\n"};
  EXPECT_EQ(ReadLines(2), (std::vector<std::string>{"only", ""}));
  // The chunk arrives after the end was seen. FillInput returns before it asks the platform, so
  // NextChunk stays at 1.
  Fake.InputChunks.push_back("late\n");
  EXPECT_EQ(ReadLines(1), (std::vector<std::string>{""}));
  EXPECT_EQ(Fake.NextChunk, 1u);
}

TEST_F(LineConsoleTest, SkipLineDiscardsOneLine) {
  // 200000 bytes do not fit in the 65536-byte input buffer, so skipping takes several refills, and
  // "next" has to survive behind the LF.
  Fake.InputChunks = {std::string(200000, 'x') + "\nnext\n"};
  SkipLine();
  EXPECT_EQ(ReadLines(1), (std::vector<std::string>{"next"}));
}

TEST_F(LineConsoleTest, ByteTwentySixEndsTypedInputOnlyAtTheStartOfALine) {
  Fake.InputTyped = true;
  // The line after the mark comes in a read of its own: input stays at its
  // end, so it is never read.
  Fake.InputChunks = {"a\x1a\n\x1arest\n", "more\n"};
  // In the first line byte 26 comes second and is kept. The second line starts with it, and the
  // buffered "rest" is dropped too.
  EXPECT_EQ(ReadLines(3), (std::vector<std::string>{"a\x1a", "", ""}));
}

TEST_F(LineConsoleTest, ByteTwentySixIsOrdinaryInRedirectedInput) {
  Fake.InputChunks = {"\x1arest\n"};
  EXPECT_EQ(ReadLines(1), (std::vector<std::string>{"\x1arest"}));
}

TEST_F(LineConsoleTest, CharacterDeviceGetsEachLineAtOnce) {
  Fake.OutputType = platform::OutputType::kCharacterDevice;
  PrintLine("one");
  PrintLine("");
  // The flush follows the CR LF, so text and terminator share one write.
  EXPECT_EQ(Fake.Writes, (std::vector<std::string>{"one\r\n", "\r\n"}));
}

TEST_F(LineConsoleTest, FileOutputIsCollectedAndAReadDoesNotForceItOut) {
  PrintLine("one");
  SkipLine();
  EXPECT_TRUE(Fake.Writes.empty());
  WritePendingOutput();
  EXPECT_EQ(Fake.Writes, (std::vector<std::string>{"one\r\n"}));
}

TEST_F(LineConsoleTest, LargeOutputArrivesWholeAndInOrder) {
  std::string expected;
  for (int index = 0; index < 5000; ++index) {
    // Lengths vary by 0 to 96 dots, so lines meet the end of the buffer at different offsets.
    std::string line = std::to_string(index) + std::string(index % 97, '.');
    PrintLine(line);
    expected += line + "\r\n";
  }
  std::string long_line(300000, 'L');
  PrintLine(long_line);
  expected += long_line + "\r\n";
  WritePendingOutput();
  EXPECT_GT(Fake.Writes.size(), 2u);
  EXPECT_EQ(Fake.Output, expected);
}

TEST_F(LineConsoleTest, ReadFailureWritesPendingOutputThenTheDiagnostic) {
  PrintLine("before");
  Fake.InputFailsAtEnd = true;
  EXPECT_EQ(ExitCodeOf([] { SkipLine(); }), 1);
  EXPECT_EQ(Fake.Output,
            "before\r\n" +
                Printed(ConsoleFailure(kReadingInputFailed, "fake error 5")));
}

TEST_F(LineConsoleTest, WriteFailureEndsTheRun) {
  Fake.OutputType = platform::OutputType::kCharacterDevice;
  // Of "hello" and its CR LF three bytes fit. The diagnostic then finds no room either, which
  // leaves "hel".
  Fake.OutputRoom = 3;
  EXPECT_EQ(ExitCodeOf([] { PrintLine("hello"); }), 1);
  EXPECT_EQ(Fake.Output, "hel");
}

TEST_F(LineConsoleTest, UnusableOutputEndsTheRunAtTheFirstLine) {
  Fake.OutputType = platform::OutputType::kFailed;
  EXPECT_EQ(ExitCodeOf([] { PrintLine("hello"); }), 1);
  // The output type is learnt before the text is buffered, so "hello" cannot get out.
  EXPECT_EQ(Fake.Output.find("hello"), std::string::npos);
}

}  // namespace
