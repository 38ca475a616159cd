// Tests of the splitting of a raw command line: typical commands and their
// quoting, every rule on its own, and the stepping over double-byte
// characters.

#include "platform/command_line_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Arguments = std::vector<std::string>;

// A single-byte code page: every character is one byte.
const char* SingleByteStep(const char* character) { return character + 1; }

// A double-byte code page shaped like code page 932: bytes 0x81 to 0x9F and
// 0xE0 to 0xFC lead a character of two bytes, whatever the second one is.
// Like a careless implementation, it takes two bytes even when the second is
// the terminating NUL.
const char* DoubleByteStep(const char* character) {
  unsigned char byte = static_cast<unsigned char>(*character);
  bool lead = (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
  return character + (lead ? 2 : 1);
}

// A step that never moves.
const char* StallingStep(const char* character) { return character; }

struct SplitCase {
  std::string Raw;
  Arguments Expected;
};

void ExpectSplits(const std::vector<SplitCase>& cases,
                  platform::NextCharacterStep step) {
  for (const SplitCase& c : cases) {
    SCOPED_TRACE("raw command line [" + c.Raw + "]");
    EXPECT_EQ(platform::SplitCommandLine(c.Raw.c_str(), step), c.Expected);
  }
}

TEST(SplitCommandLineTest, SplitsTypicalCommandLines) {
  ExpectSplits(
      {
          {"snipwell read first 10 bytes of \"C:\\My Files\\a.txt\"",
           {"read", "first", "10", "bytes", "of", "C:\\My Files\\a.txt"}},
          {"snipwell \"read first 10 bytes of a.txt\"",
           {"read first 10 bytes of a.txt"}},
          {"snipwell C:\\\"My Files\"\\a.txt", {"C:\\My Files\\a.txt"}},
          {"snipwell \"C:\\dir\\\"", {"C:\\dir\\"}},
          {"snipwell\tread\tfirst\t10", {"read", "first", "10"}},
          {"snipwell \"\" help", {"help"}},
          {"snipwell HELP", {"HELP"}},
          {"snipwell Help", {"Help"}},
          {"snipwell \"help\"", {"help"}},
          {"snipwell help me", {"help", "me"}},
          {"snipwell read last 1000 Bytes of C:\\test.mp3",
           {"read", "last", "1000", "Bytes", "of", "C:\\test.mp3"}},
      },
      SingleByteStep);
}

TEST(SplitCommandLineTest, DropsTheProgramsName) {
  ExpectSplits(
      {
          {"", {}},
          {"snipwell", {}},
          {"snipwell   \t ", {}},
          {"  snipwell.exe a", {"a"}},
          {"\"C:\\Program Files\\snipwell.exe\" read", {"read"}},
          {"C:\\Tools\\snipwell.exe read", {"read"}},
          // An empty pair before the name is skipped like any other.
          {"\"\" snipwell a", {"a"}},
          // A name whose quote is never closed takes the whole line.
          {"\"C:\\snip well.exe read first", {}},
      },
      SingleByteStep);
}

TEST(SplitCommandLineTest, EveryControlCharacterIsABlank) {
  ExpectSplits(
      {
          {"snipwell \x01"
           "a\x1f"
           "b c\r\nd",
           {"a", "b", "c", "d"}},
          {"snipwell  a \t\v\f b ", {"a", "b"}},
          // Bytes above 32 are no blanks, DEL and bytes above 127 included.
          {"snipwell a\x7f"
           "b\x80"
           "c\xff",
           {"a\x7f"
            "b\x80"
            "c\xff"}},
          {"snipwell \"a \t b\"", {"a \t b"}},
      },
      SingleByteStep);
}

TEST(SplitCommandLineTest, DoubleQuotesOpenAndCloseStretches) {
  ExpectSplits(
      {
          {"snipwell a\"\"b", {"ab"}},
          {"snipwell \"a b\"c\"d e\"", {"a bcd e"}},
          {"snipwell \"\" \"\" x", {"x"}},
          {"snipwell \"\"\"\"", {}},
          {"snipwell \"\"\"\" x", {"x"}},
          // The pair is skipped, and the third quote opens a stretch that
          // runs to the end of the line.
          {"snipwell a \"\"\" b", {"a", " b"}},
          {"snipwell \"unclosed stretch", {"unclosed stretch"}},
          {"snipwell \" \"", {" "}},
          // A lone double quote at the very end gives an empty argument,
          // which ends the list.
          {"snipwell a \"", {"a"}},
          {"snipwell \"", {}},
      },
      SingleByteStep);
}

TEST(SplitCommandLineTest, TheBackslashIsAnOrdinaryCharacter) {
  ExpectSplits(
      {
          {"snipwell a\\\"b c\"", {"a\\b c"}},
          {"snipwell \\\\server\\share\\", {"\\\\server\\share\\"}},
          {"snipwell \\\"\\\"", {"\\\\"}},
          {"snipwell \"C:\\My Files\\\" next", {"C:\\My Files\\", "next"}},
      },
      SingleByteStep);
}

TEST(SplitCommandLineTest, ADoubleByteCharacterIsTakenWhole) {
  // Under the single-byte step, the second bytes below are a space and a
  // double quote.
  ExpectSplits({{"snipwell \x81 x", {"\x81", "x"}},
                {"snipwell \"\x81\" y\"", {"\x81", "y"}}},
               SingleByteStep);
  ExpectSplits(
      {
          {"snipwell \x81 x", {"\x81 x"}},
          {"snipwell \"\x81\" y\"", {"\x81\" y"}},
          {"snipwell \xe0\t\xe0\x01 z", {"\xe0\t\xe0\x01", "z"}},
          {"snipwell a \x82\xa0", {"a", "\x82\xa0"}},
          // A lead byte right before the end is taken alone.
          {"snipwell a\x81", {"a\x81"}},
      },
      DoubleByteStep);
}

TEST(SplitCommandLineTest, AStepThatStandsStillMovesOneByte) {
  ExpectSplits({{"snipwell a \"b c\"", {"a", "b c"}}}, StallingStep);
}

TEST(SplitCommandLineTest, NoLineGivesNoArguments) {
  EXPECT_EQ(platform::SplitCommandLine(nullptr, SingleByteStep), Arguments{});
}

}  // namespace
