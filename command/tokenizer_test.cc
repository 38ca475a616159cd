// Tests of the tokenizer: trimming, token splitting and answers.

#include "command/tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "command/command_state.h"
#include "test/fake_platform.h"
#include "test/run_program.h"

namespace {

// One row of the trimming table: the two arguments of TrimToken and the text that it has to return
// for them.
struct TrimCase {
  std::string Text;
  bool SpacesOnly;
  std::string Result;
};

TEST(TrimTokenTest, StripsTheEndsAsTheFlagSays) {
  // With the flag set, what happens to the quotes depends on the spaces outside them. One space at
  // each end goes alone, so [ "a b" ] keeps its quotes, but two spaces at either end take the
  // quotes along, so [  "a b"] becomes [a b]. A quote at the very end of the text, as in [" "],
  // shields the spaces behind it.
  const std::vector<TrimCase> cases = {
      {"  \"a b\"  ", false, "a b"},
      {"\"\" abc \"\"", false, "abc"},
      {"a\" \"b", false, "a\" \"b"},
      {"\" \"", false, ""},
      {"\"", false, ""},
      {" \"a b\" ", true, "\"a b\""},
      {" \" ", true, "\""},
      {"\" \"", true, "\" \""},
      {"\"", true, "\""},
      {"  \"a b\"", true, "a b"},
      {"\"a b\"  ", true, "a b"},
      {" ", true, ""},
      {" ", false, ""},
      {"", true, ""},
      {"", false, ""},
      {"\ta\t", false, "\ta\t"},
  };
  for (const TrimCase& c : cases) {
    // The brackets make an empty text and spaces at the ends visible in a failure message.
    SCOPED_TRACE("text [" + c.Text + "] spaces only " +
                 std::to_string(c.SpacesOnly));
    EXPECT_EQ(TrimToken(c.Text, c.SpacesOnly), c.Result);
  }
}

TEST(TrimTokenTest, LongRunsAtTheEndsAreTrimmedWhole) {
  // The text is 300003 characters long and loses 150000 at each end, so trimming that nested one
  // call per character would show here as an exhausted stack.
  std::string runs(100000, ' ');
  std::string text =
      runs + std::string(50000, '"') + "x y" + std::string(50000, '"') + runs;
  EXPECT_EQ(TrimToken(text, false), "x y");
  // The quotes go even with the flag set, because more than one space stands outside them, as in
  // the rows with two spaces above.
  EXPECT_EQ(TrimToken(text, true), "x y");
}

TEST(HasSpaceTest, OnlyTheSpaceCounts) {
  EXPECT_TRUE(HasSpace("a b"));
  EXPECT_TRUE(HasSpace(" "));
  EXPECT_FALSE(HasSpace(""));
  EXPECT_FALSE(HasSpace("a\tb"));
}

// Every capital letter is lowered, the bytes next to the two ranges of
// letters are not, and neither is a letter outside A to Z.
TEST(LowerCaseLettersTest, ChangesOnlyTheLettersAToZ) {
  EXPECT_EQ(LowerCaseLetters("ABCDEFGHIJKLMNOPQRSTUVWXYZ"),
            "abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(LowerCaseLetters("abcdefghijklmnopqrstuvwxyz"),
            "abcdefghijklmnopqrstuvwxyz");
  // The first four bytes stand just outside A to Z and a to z. Adding 32 to the byte C4 would give
  // E4, its small letter in Latin-1, so a conversion that followed such a locale would fail here.
  EXPECT_EQ(LowerCaseLetters("@[`{\xC4\xE4\xDF"), "@[`{\xC4\xE4\xDF");
  // The length is given because a string built from the bare literal would end at the zero byte,
  // and the A behind it would go untested.
  EXPECT_EQ(LowerCaseLetters(std::string("Z\0A", 3)), std::string("z\0a", 3));
}

struct SplitCase {
  std::string Name;
  std::string CommandText;
  // The tokens in turn, each with RestText after the call that took it.
  std::vector<std::pair<std::string, std::string>> Steps;
};

// NextToken and ReadAnswer work on the global CommandState, which outlives a single test, so each
// test starts from a reset.
class NextTokenTest : public ::testing::Test {
 protected:
  void SetUp() override { harness::ResetProcess(); }
};

TEST_F(NextTokenTest, SplitsCommandsIntoTokens) {
  // A quoted stretch hides its spaces from the splitting, and a quote that is never closed hides
  // them up to the end. With three spaces after "of", two are left before the quoted name and take
  // its opening quote along: [a b" x] remains, which splits into [a] and [b" x]. With two spaces
  // the quote survives and the name stays whole.
  const std::vector<SplitCase> cases = {
      {"plain words",
       "read first 10 bytes",
       {{"read", "first 10 bytes"},
        {"first", "10 bytes"},
        {"10", "bytes"},
        {"bytes", ""}}},
      {"several spaces",
       "read  first   10",
       {{"read", "first   10"}, {"first", "10"}, {"10", ""}}},
      {"quoted name as joined",
       "read first 10 bytes of \"C:\\My Files\\a.txt\"",
       {{"read", "first 10 bytes of \"C:\\My Files\\a.txt"},
        {"first", "10 bytes of \"C:\\My Files\\a.txt"},
        {"10", "bytes of \"C:\\My Files\\a.txt"},
        {"bytes", "of \"C:\\My Files\\a.txt"},
        {"of", "\"C:\\My Files\\a.txt"},
        {"C:\\My Files\\a.txt", ""}}},
      {"two quoted names",
       "of \"a b.txt\" to \"c d.bin\"",
       {{"of", "\"a b.txt\" to \"c d.bin"},
        {"a b.txt", "to \"c d.bin"},
        {"to", "\"c d.bin"},
        {"c d.bin", ""}}},
      {"quotes inside a word",
       "of ab\"c d\"e f",
       {{"of", "ab\"c d\"e f"}, {"ab\"c d\"e", "f"}, {"f", ""}}},
      {"quoted start of a word",
       "x \"abc\"def ghi",
       {{"x", "\"abc\"def ghi"}, {"abc\"def", "ghi"}, {"ghi", ""}}},
      {"quoted first word", "\"read\" first 10", {{"read\" first 10", ""}}},
      {"unbalanced quote",
       "of \"a b to c",
       {{"of", "\"a b to c"}, {"a b to c", ""}}},
      {"spaces at the ends",
       "  read first  ",
       {{"read", "first"}, {"first", ""}}},
      {"whole command quoted",
       "\"read first 10\"",
       {{"read", "first 10"}, {"first", "10"}, {"10", ""}}},
      {"one space", " ", {{"", ""}}},
      {"one double quote", "\"", {{"", ""}}},
      {"empty", "", {{"", ""}}},
      {"doubled quotes around a word",
       "of \"\"abc\"\" x",
       {{"of", "\"\"abc\"\" x"}, {"abc", "x"}, {"x", ""}}},
      {"doubled quotes around a name with a space",
       "of \"\"a b\"\" x",
       {{"of", "\"\"a b\"\" x"}, {"a", "b\"\" x"}, {"b", "x"}, {"x", ""}}},
      {"empty pair of quotes",
       "of \"\" x",
       {{"of", "\"\" x"}, {"", "x"}, {"x", ""}}},
      {"two spaces before a quoted name",
       "of  \"a b\" x",
       {{"of", "\"a b\" x"}, {"a b", "x"}, {"x", ""}}},
      {"three spaces before a quoted name",
       "of   \"a b\" x",
       {{"of", "a b\" x"}, {"a", "b\" x"}, {"b\" x", ""}}},
      {"a tab does not separate", "a\tb c", {{"a\tb", "c"}, {"c", ""}}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // This trim takes quotes as well as spaces, so a command that begins with a quote loses it.
    // ["read" first 10] becomes [read" first 10], where the quote that is left opens a stretch to
    // the end and makes everything one token.
    CommandState.RestText = TrimToken(c.CommandText, false);
    // Each call shortens RestText for the next one, so the steps have to run in the order in which
    // they are listed.
    for (const auto& step : c.Steps) {
      EXPECT_EQ(NextToken(), step.first);
      EXPECT_EQ(CommandState.RestText, step.second);
    }
    // An exhausted text keeps giving the empty token. An empty pair of quotes gives the same token
    // while words still follow, so only RestText tells the two apart.
    EXPECT_EQ(NextToken(), "");
    EXPECT_EQ(NextToken(), "");
    EXPECT_EQ(CommandState.RestText, "");
  }
}

TEST_F(NextTokenTest, RestTextOfOneSpaceOrQuoteGivesTheEmptyToken) {
  // The trim in the test above turns both of these texts into nothing, so they reach NextToken
  // only when RestText is set directly.
  for (const char* rest : {" ", "\""}) {
    CommandState.RestText = rest;
    EXPECT_EQ(NextToken(), "");
    EXPECT_EQ(CommandState.RestText, "");
  }
}

TEST_F(NextTokenTest, ReadAnswerLowerCasesAndTrimsButKeepsTheLineAsTyped) {
  struct AnswerCase {
    std::string Line;
    std::string Answer;
  };
  const std::vector<AnswerCase> cases = {
      {"YES", "yes"}, {"  \"Yes\" ", "yes"},        {"Abort", "abort"},
      {"y", "y"},     {"yes please", "yes please"}, {"ABORT.", "abort."},
      {"", ""},       {"yes\t", "yes\t"},           {"\xC4X", "\xC4x"},
  };
  std::string input;
  // All lines go into one chunk, so each ReadAnswer has to stop at its own line feed and leave the
  // rest for the next call.
  for (const AnswerCase& c : cases) input += c.Line + "\n";
  fake::Fake.InputChunks = {input};
  // The answers come back in the order of the input, so this loop must walk the cases as the one
  // above did.
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.Line);
    EXPECT_EQ(ReadAnswer(), c.Answer);
    // Only the returned keyword is trimmed and lower-cased; CommandText still has the capitals,
    // quotes and outer spaces, without the line feed.
    EXPECT_EQ(CommandState.CommandText, c.Line);
  }
}

}  // namespace
