// The tests' copy of the program's lines against the list in the manual page
// (doc/program-lines.txt): every line of the prompt, the help screen and the
// messages here is a line there, and every line there is one here, with the
// manual's words in place of the texts that the program fills in. The
// manual page test checks the same list against the rendered page, and the
// tests check the program against the copy, so a line changed in one place
// alone fails a test.

#include "test/program_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace {

// The prompt, the help screen without its empty lines, each message with
// the manual's words for its texts, and the two other examples of an
// unknown command that the manual shows.
Lines MessagesAsTheManualShowsThem() {
  Lines lines;
  for (const std::string& line : Joined(PromptLines(), HelpScreenLines())) {
    if (!line.empty()) lines.push_back(line);
  }
  for (const Lines& message : {
           UnknownCommand("word"),
           UnknownCommand(""),
           UnknownCommand("--help"),
           BadDirection(),
           BadNumber("text"),
           BadUnit("word"),
           BadAmount(),
           BadCommand(),
           MissingSource("file"),
           NoOutputFile(),
           OpenFailure("file"),
           ReadFailure(),
           PagerAnnouncement(),
           AbortedBeforeStart(),
           AbortedByUser(),
           BytesPrinted("count"),
           OverwriteQuestion("output"),
           NotOverwritten("output"),
           WriteFailure("output"),
           Done(),
           ConsoleFailure(kReadingInputFailed, "reason"),
           ConsoleFailure(kWritingOutputFailed, "reason"),
           ConsoleFailure(kOutputUnusable, "reason"),
           OutOfMemoryForCommand(),
       }) {
    lines = Joined(lines, message);
  }
  return lines;
}

// The lines of the list, without its comments and empty lines.
Lines ManualList() {
  std::ifstream list(SNIPWELL_PROGRAM_LINES);
  Lines lines;
  for (std::string line; std::getline(list, line);) {
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

bool Contains(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(ProgramTextsTest, EveryMessageIsALineOfTheManualAndTheReverse) {
  const Lines manual = ManualList();
  ASSERT_FALSE(manual.empty()) << "cannot read " << SNIPWELL_PROGRAM_LINES;
  const Lines messages = MessagesAsTheManualShowsThem();
  for (const std::string& line : messages) {
    EXPECT_TRUE(Contains(manual, line))
        << "not in the manual's list: \"" << line << "\"";
  }
  for (const std::string& line : manual) {
    EXPECT_TRUE(Contains(messages, line))
        << "in the manual's list, but no message of the tests: \"" << line
        << "\"";
  }
}

}  // namespace
