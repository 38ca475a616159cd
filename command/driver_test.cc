// Tests of the run as a whole over the fake platform: what is printed, how
// many lines are read, and the exit code.

#include "command/driver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test/fake_platform.h"
#include "test/program_texts.h"
#include "test/run_program.h"

namespace {

using fake::Fake;

// The tests run whole commands against the shared Fake state, then read the printed text, the
// files and the count of input chunks back from it. SetUp resets that state, so a test puts its
// files in place afterwards and before Run, which queues the lines and returns the exit code.
// Lines queued beyond those needed show where reading stopped.
class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override { harness::ResetProcess(); }

  // Runs the program; the input is given line by line, one chunk each, so
  // that the number of lines read shows in Fake.NextChunk.
  int Run(const std::vector<std::string>& arguments,
          const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
      Fake.InputChunks.push_back(line + "\n");
    }
    return harness::RunToEnd(arguments);
  }
};

TEST_F(DriverTest, HelpReadsOneLineAndHasNoFinalWait) {
  for (const char* word : {"help", "HELP", "Help"}) {
    SCOPED_TRACE(word);
    // The framework calls SetUp once per test, not per word; without this call, output and chunk
    // count would add up over the loop.
    SetUp();
    EXPECT_EQ(Run({word}, {"first", "second"}), 0);
    EXPECT_EQ(Fake.Output, kHelpScreen);
    EXPECT_EQ(Fake.NextChunk, 1u);
  }
}

TEST_F(DriverTest, HelpTypedAtThePromptReadsTwoLinesInAll) {
  EXPECT_EQ(Run({}, {"hElP", "after", "unread"}), 0);
  EXPECT_EQ(Fake.Output, std::string(kPrompt) + kHelpScreen);
  // One line is the command, the other goes to the SkipLine after the help screen.
  EXPECT_EQ(Fake.NextChunk, 2u);
}

TEST_F(DriverTest, AnEmptyLineEndsTheRunWithoutAnotherRead) {
  EXPECT_EQ(Run({}, {"", "unread"}), 0);
  EXPECT_EQ(Fake.Output, kPrompt);
  EXPECT_EQ(Fake.NextChunk, 1u);
}

TEST_F(DriverTest, EndOfInputAtThePromptEndsTheRun) {
  EXPECT_EQ(Run({}, {}), 0);
  EXPECT_EQ(Fake.Output, kPrompt);
}

TEST_F(DriverTest, ARejectedCommandIsFollowedByTheFinalWait) {
  // The leading spaces make the whole text differ from "help", so it reaches the parser.
  EXPECT_EQ(Run({}, {"  help", "wait", "unread"}), 0);
  EXPECT_EQ(Fake.Output,
            std::string(kPrompt) + Printed(UnknownCommand("help")));
  EXPECT_EQ(Fake.NextChunk, 2u);
}

TEST_F(DriverTest, ArgumentsWithASpaceAreJoinedInQuotes) {
  Fake.Files["my file.txt"].Content = "hello";
  EXPECT_EQ(Run({"write", "first", "2", "bytes", "of", "my file.txt", "to",
                 "out file.txt"},
                {"wait", "unread"}),
            0);
  EXPECT_EQ(Fake.Output, Printed(Done()));
  EXPECT_EQ(Fake.Files["out file.txt"].Content, "he");
  // The output name is free, so no question takes a line; the one read is the final wait.
  EXPECT_EQ(Fake.NextChunk, 1u);
}

TEST_F(DriverTest, TheWholeCommandInOneQuotedArgumentIsParsedAsTyped) {
  Fake.Files["a.txt"].Content = "hello";
  // JoinArguments puts this argument between quotes as a whole, since it holds spaces.
  EXPECT_EQ(Run({"write first 3 bytes of a.txt to b.txt"}, {}), 0);
  EXPECT_EQ(Fake.Output, Printed(Done()));
  EXPECT_EQ(Fake.Files["b.txt"].Content, "hel");
}

TEST_F(DriverTest, TheRunGivesBackThePartsMemory) {
  Fake.Files["a.txt"].Content = std::string(5000, 'x');
  EXPECT_EQ(Run({"read", "last", "5", "KB", "of", "a.txt"}, {}), 0);
  EXPECT_EQ(Fake.BytesAllocated, 0u);
}

}  // namespace
