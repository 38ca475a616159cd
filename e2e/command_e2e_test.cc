// End-to-end tests of the command side of the program: how it gets its
// command from the arguments or from a typed line, the prompt and the help
// screen, how the command text is cut into words, every message for a refused
// command, the amounts it accepts (the table of test/amount_cases.h, which the
// unit tests of the amount read as well), the test that the source file
// exists, and how many lines of input it reads before it ends.

#include <sys/stat.h>
#include <sys/time.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "program_test.h"
#include "test/amount_cases.h"

namespace e2e {
namespace {

using e2e::operator<<;

std::vector<std::string> ReadOneByte() {
  return {"read", "first", "1", "bytes", "of", "a.txt"};
}

// A typed command line and the lines that the program answers it with, after
// the prompt.
struct TypedCommandCase {
  const char* Name;
  std::string Line;
  Lines Expected;
};

// A valid command and the part of two-megabytes.txt that it has to write to
// out.bin.
struct AcceptedAmountCase {
  const char* Name;
  std::string Line;
  std::size_t Offset;
  std::size_t Count;
};

// A raw command line after the program's name, as the Windows program gets
// it, and everything that the program prints for it.
struct RawCommandLineCase {
  const char* Name;
  std::string RawArguments;
  std::string Expected;
};

// The text of two-megabytes.txt, the source of the tests of amounts.
std::string TwoMegabytes() { return CountingText(2 * kMegabyte); }

// Gives every test the file a.txt with SourceText() in it.
class CommandTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    MakeFile("a.txt", SourceText());
  }

  // Types each line at the prompt, and checks the answer after the prompt.
  void ExpectAnswers(const std::vector<TypedCommandCase>& cases) {
    for (const TypedCommandCase& test_case : cases) {
      SCOPED_TRACE(test_case.Name);
      SetUp();
      RunResult result = RunTyped(test_case.Line + "\n");
      EXPECT_TRUE(EndedNormally(result));
      EXPECT_EQ(result.Output, kPrompt + Printed(test_case.Expected));
    }
  }

  // Types each command at the prompt, and checks that it wrote its part of
  // two-megabytes.txt (TwoMegabytes()) to the new file out.bin.
  void ExpectWrittenParts(const std::vector<AcceptedAmountCase>& cases) {
    const std::string source = TwoMegabytes();
    for (const AcceptedAmountCase& test_case : cases) {
      SCOPED_TRACE(test_case.Name);
      SetUp();
      MakeFile("two-megabytes.txt", source);
      RunResult result = RunTyped(test_case.Line + "\n");
      EXPECT_TRUE(EndedNormally(result));
      EXPECT_EQ(result.Output, kPrompt + Printed(Done()));
      EXPECT_EQ(FileContent("out.bin"),
                source.substr(test_case.Offset, test_case.Count));
    }
  }
};

TEST_F(CommandTest, HelpArgumentsShowHelpScreenWithoutPrompt) {
  const std::vector<std::string> cases[] = {
      {"help"}, {"HELP"}, {"Help"}, {"hElP"}, {"", "help"}, {"help", ""}};
  for (const std::vector<std::string>& arguments : cases) {
    for (const std::string input : {"", "one\r\ntwo\r\n"}) {
      SCOPED_TRACE(testing::PrintToString(arguments) + " input: " + input);
      RunResult result = Run(arguments, input);
      EXPECT_TRUE(EndedNormally(result));
      EXPECT_EQ(result.Output, kHelpScreen);
    }
  }
}

// A typed help line, with whatever follows it on standard input.
TEST_F(CommandTest, TypedHelpShowsPromptThenHelpScreen) {
  for (const std::string input :
       {"help\n", "HELP\r\n", "Help", "help\nread first 5 bytes of a.txt\n",
        "hElP\r\nabort\r\nmore\r\n"}) {
    SCOPED_TRACE(input);
    RunResult result = RunTyped(input);
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output, kPrompt + kHelpScreen);
  }
}

// Input that ends the run right after the prompt.
TEST_F(CommandTest, PrintsPromptAndNothingMore) {
  struct PromptOnlyCase {
    const char* Name;
    std::string Input;
    e2e::InputKind InputKind;
  };
  const PromptOnlyCase cases[] = {
      {"EmptyInputFile", "", InputKind::kFile},
      {"ClosedPipe", "", InputKind::kPipe},
      {"EmptyLine", "\n", InputKind::kFile},
      {"EmptyCrLfLine", "\r\n", InputKind::kFile},
      {"LoneCarriageReturn", "\r", InputKind::kFile},
      {"EmptyLineBeforeCommand", "\nread first 5 bytes of a.txt\n",
       InputKind::kPipe}};
  for (const PromptOnlyCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    RunOptions options;
    options.Input = test_case.Input;
    options.InputKind = test_case.InputKind;
    RunResult result = Run(options);
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output, kPrompt);
  }
}

// A run whose input comes through a pipe that stays open after the given
// lines, and everything that it prints.
struct InputReadingCase {
  const char* Name;
  std::vector<std::string> Arguments;
  std::string Input;
  std::string ExpectedOutput;
};

// The run has to end by itself after reading exactly these lines: it is
// given plenty of time.
TEST_F(CommandTest, ReadsExactlyTheLinesItNeeds) {
  const InputReadingCase cases[] = {
      {"HelpArgumentReadsOneLine", {"help"}, "next\n", kHelpScreen},
      {"TypedHelpReadsOneMoreLine", {}, "help\nnext\n", kPrompt + kHelpScreen},
      {"EmptyLineReadsNothingMore", {}, "\n", kPrompt},
      {"RefusedCommandReadsOneLine",
       {"reed"},
       "next\n",
       Printed(UnknownCommand("reed"))},
      {"ReadReadsTwoAnswersAndOneLine", ReadOneByte(), "\n\nnext\n",
       PagerOutput("a")},
      {"NewOutputReadsOnlyTheLastLine",
       {"write", "first", "1", "bytes", "of", "a.txt", "to", "new.txt"},
       "next\n",
       Printed(Done())}};
  for (const InputReadingCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    RunOptions options;
    options.Arguments = test_case.Arguments;
    options.Input = test_case.Input;
    options.InputKind = InputKind::kPipe;
    options.InputHold = std::chrono::milliseconds(20000);
    RunResult result = Run(options);
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_TRUE(result.EndedWithInputOpen);
    EXPECT_EQ(result.Output, test_case.ExpectedOutput);
  }
}

// The run has to wait for more than these lines until the pipe is closed: it
// is watched for a second, long enough to see that it does not end. Each case
// takes that second, so each is a test of its own.
class InputWaitingTest
    : public CommandTest,
      public ::testing::WithParamInterface<InputReadingCase> {};

TEST_P(InputWaitingTest, WaitsForTheLinesItNeeds) {
  RunOptions options;
  options.Arguments = GetParam().Arguments;
  options.Input = GetParam().Input;
  options.InputKind = InputKind::kPipe;
  options.InputHold = std::chrono::milliseconds(1000);
  RunResult result = Run(options);
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_FALSE(result.EndedWithInputOpen);
  EXPECT_EQ(result.Output, GetParam().ExpectedOutput);
}

INSTANTIATE_TEST_SUITE_P(
    Pipe, InputWaitingTest,
    ::testing::Values(InputReadingCase{"HelpArgumentWaitsForItsLine",
                                       {"help"},
                                       "",
                                       kHelpScreen},
                      InputReadingCase{"TypedHelpWaitsForOneMoreLine",
                                       {},
                                       "help\n",
                                       kPrompt + kHelpScreen},
                      InputReadingCase{"RefusedCommandWaitsForItsLine",
                                       {"reed"},
                                       "",
                                       Printed(UnknownCommand("reed"))},
                      InputReadingCase{"ReadWaitsAfterCountLine", ReadOneByte(),
                                       "\n\n", PagerOutput("a")}),
    CaseName());

TEST_F(CommandTest, RefusesAnUnknownVerb) {
  ExpectAnswers(
      {{"Unknown", "reed first 10 bytes of a.txt", UnknownCommand("reed")},
       {"ShownLowerCased", "REED First", UnknownCommand("reed")},
       {"WithFullStop", "read. first 10 bytes of a.txt",
        UnknownCommand("read.")},
       {"BytesBeyondZKept", "R\311AD first", UnknownCommand("r\311ad")},
       {"SpacesOnly", "   ", UnknownCommand("")},
       {"QuotesOnly", "\" \"\"", UnknownCommand("")},
       {"HelpAfterSpace", " help", UnknownCommand("help")},
       {"HelpBeforeSpace", "help ", UnknownCommand("help")},
       {"HelpWithMoreWords", "help me", UnknownCommand("help")},
       {"QuotedFirstWordRunsOn", "\"read\" first 10 bytes of a.txt",
        UnknownCommand("read\" first 10 bytes of a.txt")},
       {"TabJoinsWords", "read\tfirst 10 bytes of a.txt",
        UnknownCommand("read\tfirst")},
       {"ByteTwentySixIsOrdinary", "\x1a", UnknownCommand("\x1a")}});
}

TEST_F(CommandTest, RefusesABadDirection) {
  ExpectAnswers({{"Missing", "read", BadDirection()},
                 {"Unknown", "read middle 10 bytes of a.txt", BadDirection()},
                 {"Abbreviated", "write 1st 10 bytes", BadDirection()}});
}

// A missing or empty amount, and every text of the table of bad numbers
// that a command holds as one word: a space would end it, and double quotes
// around one with a space are the tokenizer's business.
TEST_F(CommandTest, RefusesABadNumber) {
  std::vector<TypedCommandCase> cases = {
      {"Missing", "read first", BadNumber("")},
      {"EmptyQuoted", "read first \"\" bytes of a.txt", BadNumber("")}};
  for (const BadNumberCase& bad : BadNumberCases()) {
    if (bad.Text.empty() ||
        bad.Text.find_first_of(" \"") != std::string::npos) {
      continue;
    }
    cases.push_back({bad.Name, "read first " + bad.Text + " bytes of a.txt",
                     BadNumber(bad.Text)});
  }
  ExpectAnswers(cases);
}

TEST_F(CommandTest, RefusesABadUnit) {
  ExpectAnswers({{"Missing", "read first 10", BadUnit("")},
                 {"Binary", "read first 10 KiB of a.txt", BadUnit("kib")},
                 {"SingleLetter", "read first 10 k of a.txt", BadUnit("k")},
                 {"Singular", "read first 1 BYTE of a.txt", BadUnit("byte")}});
}

TEST_F(CommandTest, RefusesAMissingKeyword) {
  ExpectAnswers(
      {{"MissingOf", "read first 10 bytes", BadCommand()},
       {"FromInsteadOfOf", "read first 10 bytes from a.txt", BadCommand()},
       {"MissingTo", "write first 10 bytes of a.txt", BadCommand()},
       {"IntoInsteadOfTo", "write first 10 bytes of a.txt into out.dat",
        BadCommand()}});
}

TEST_F(CommandTest, TestsTheSourceName) {
  ExpectAnswers(
      {{"NoName", "read first 10 bytes of", MissingSource("")},
       {"NoSuchFile", "read first 10 bytes of missing.txt",
        MissingSource("missing.txt")},
       {"TestedBeforeTo", "write first 10 bytes of missing.txt into out.dat",
        MissingSource("missing.txt")},
       {"UnquotedSpaceEndsName", "read last 100 bytes of my dir\\log.txt",
        MissingSource("my")},
       {"QuotedAfterTwoSpaces", "read first 10 bytes of  \"x y\" z",
        MissingSource("x y")},
       {"QuotedAfterThreeSpacesIsCut", "read first 10 bytes of   \"x y\" z",
        MissingSource("x")},
       {"QuotedAfterThreeSpacesRunsOn",
        "write first 10 bytes of   \"x.txt\" to b",
        MissingSource("x.txt\" to b")},
       {"QuotesInsideWord", "read first 10 bytes of ab\"c d\"e f",
        MissingSource("ab\"c d\"e")},
       {"DoubledQuotesAroundSpacedName", "read first 10 bytes of \"\"x y\"\" z",
        MissingSource("x")},
       {"DoubledQuotesAroundWord", "read first 10 bytes of \"\"xyz\"\" z",
        MissingSource("xyz")},
       {"UnbalancedQuote", "read first 10 bytes of \"x y to z",
        MissingSource("x y to z")},
       {"EmptyQuotedName", "read first 10 bytes of \"\" z", MissingSource("")},
       {"NameWithNulByte", std::string("read first 10 bytes of a.txt\0", 29),
        MissingSource(std::string("a.txt\0", 6))},
       {"LongName", "read first 10 bytes of " + std::string(5000, 'n'),
        MissingSource(std::string(5000, 'n'))}});
}

TEST_F(CommandTest, RefusesAMissingOutputName) {
  ExpectAnswers({{"NoName", "write first 10 bytes of a.txt to", NoOutputFile()},
                 {"EmptyQuotedName", "write first 10 bytes of a.txt to \"\"",
                  NoOutputFile()}});
}

// Every amount of the table of byte counts, typed in "write first {amount}
// {unit} of two-megabytes.txt to out.bin": a count outside the range is
// refused, one that two-megabytes.txt holds is written, and a larger one is
// the read error, with no output.
TEST_F(CommandTest, GivesEveryAmountItsByteCount) {
  const std::string source = TwoMegabytes();
  for (const ByteCountCase& test_case : ByteCountCases()) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    MakeFile("two-megabytes.txt", source);
    RunResult result =
        RunTyped("write first " + test_case.Amount + " " + test_case.Unit +
                 " of two-megabytes.txt to out.bin\n");
    EXPECT_TRUE(EndedNormally(result));
    const auto count = static_cast<std::size_t>(test_case.ByteCount);
    if (!test_case.Accepted) {
      EXPECT_EQ(result.Output, kPrompt + Printed(BadAmount()));
      EXPECT_FALSE(FileContent("out.bin").has_value());
    } else if (count > source.size()) {
      EXPECT_EQ(result.Output, kPrompt + Printed(ReadFailure()));
      EXPECT_FALSE(FileContent("out.bin").has_value());
    } else {
      EXPECT_EQ(result.Output, kPrompt + Printed(Done()));
      EXPECT_TRUE(SameBytes(FileContent("out.bin").value_or(""),
                            source.substr(0, count)));
    }
  }
}

// Keywords in any case, more than one space between words, and an amount
// between double quotes with spaces inside them.
TEST_F(CommandTest, TakesKeywordsInAnyCaseAndWordsSpacedOrQuoted) {
  ExpectWrittenParts(
      {{"KeywordsInAnyCase",
        "WRITE First 10 KB OF two-megabytes.txt TO out.bin", 0, 10000},
       {"LastInAnyCase", "Write LAST 1.5 Mb OF two-megabytes.txt To out.bin",
        500000, 1500000},
       {"SeveralSpacesBetweenWords",
        "write  first   3  bytes of  two-megabytes.txt   to out.bin", 0, 3},
       {"QuotedAmountWithSpaces",
        "write first \" 10 \" bytes of two-megabytes.txt to out.bin", 0, 10}});
}

// Arguments and what the program prints for them.
TEST_F(CommandTest, JoinsArgumentsIntoOneCommand) {
  struct ArgumentsCase {
    const char* Name;
    std::vector<std::string> Arguments;
    Lines Expected;
  };
  const ArgumentsCase cases[] = {
      {"SpacedArgumentIsOneName",
       {"read", "first", "11", "bytes", "of", "my file.txt"},
       PagerLines("spaced name")},
      {"SpacedWordsAsSeparateArguments",
       {"read", "first", "11", "bytes", "of", "my", "file.txt"},
       MissingSource("my")},
      {"WholeCommandInOneArgument",
       {"read first 5 bytes of a.txt"},
       PagerLines("abcde")},
      {"SpacedArgumentStaysOneWord",
       {"read", "first 5", "bytes", "of", "a.txt"},
       BadDirection()},
      {"TabStaysInsideWord",
       {"read\tfirst", "5", "bytes", "of", "a.txt"},
       UnknownCommand("read\tfirst")},
      {"KeywordsInAnyCase",
       {"READ", "Last", "5", "BYTES", "Of", "a.txt"},
       PagerLines("pqrst")},
      {"HelpWithMoreWords", {"help", "me"}, UnknownCommand("help")},
      {"WordsAfterReadIgnored",
       {"read", "first", "5", "bytes", "of", "a.txt", "to", "b.txt"},
       PagerLines("abcde")}};
  for (const ArgumentsCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    MakeFile("my file.txt", "spaced name");
    RunResult result = Run(test_case.Arguments, "");
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output, Printed(test_case.Expected));
  }
}

// The same command with different line ends and stray carriage returns.
TEST_F(CommandTest, GivesTheSameCommandWhateverTheLineEnd) {
  struct LineEndCase {
    const char* Name;
    std::string Input;
  };
  const LineEndCase cases[] = {
      {"LineFeed", "read first 5 bytes of a.txt\n"},
      {"CarriageReturnLineFeed", "read first 5 bytes of a.txt\r\n"},
      {"NoLineEnd", "read first 5 bytes of a.txt"},
      {"TwoCarriageReturns", "read first 5 bytes of a.txt\r\r\n"},
      {"CarriageReturnInsideWord", "re\rad first 5 bytes of a.t\rxt\n"},
      {"CarriageReturnAtStart", "\rread first 5 bytes of a.txt\n"},
      {"CrLfAnswersFollow", "read first 5 bytes of a.txt\r\n\r\n\r\n\r\n"}};
  for (const LineEndCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    RunResult result = RunTyped(test_case.Input);
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output, kPrompt + PagerOutput("abcde"));
  }
}

class SourceExistenceTest : public CommandTest {
 protected:
  // Sets the file's modification time to noon of 1 July of the year, a day
  // that lies in that year in every time zone.
  void SetModificationYear(const std::string& name, int year) {
    std::tm day = {};
    day.tm_year = year - 1900;
    day.tm_mon = 6;
    day.tm_mday = 1;
    day.tm_hour = 12;
    timeval times[2] = {{timegm(&day), 0}, {timegm(&day), 0}};
    ASSERT_EQ(utimes(PathOf(name).c_str(), times), 0) << name;
  }

  // Runs "read first 5 bytes of" the name, and checks that the program took
  // it for a file or not.
  void ExpectCountsAsFile(const std::string& file_name, bool counts_as_file) {
    RunResult result =
        Run({"read", "first", "5", "bytes", "of", file_name}, "");
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output,
              Printed(counts_as_file ? PagerLines("abcde")
                                     : MissingSource(file_name)));
  }
};

// A name that the existence test looks at, and whether it counts as a file.
TEST_F(SourceExistenceTest, AcceptsOnlyFilesWithDosTime) {
  struct ExistenceCase {
    const char* Name;
    std::string FileName;
    bool IsDirectory;
    int ModificationYear;  // 0 leaves the time of creation.
    bool CountsAsFile;
  };
  const ExistenceCase cases[] = {{"Directory", "sub", true, 0, false},
                                 {"OldDirectory", "old", true, 1990, false},
                                 {"Before1980", "old.txt", false, 1979, false},
                                 {"In1980", "early.txt", false, 1980, true},
                                 {"In2107", "late.txt", false, 2107, true}};
  for (const ExistenceCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    if (test_case.IsDirectory) {
      ASSERT_EQ(mkdir(PathOf(test_case.FileName).c_str(), 0755), 0);
    } else {
      MakeFile(test_case.FileName, SourceText());
    }
    if (test_case.ModificationYear != 0) {
      SetModificationYear(test_case.FileName, test_case.ModificationYear);
    }
    ExpectCountsAsFile(test_case.FileName, test_case.CountsAsFile);
  }
}

TEST_F(SourceExistenceTest, RefusesAFileDatedAfter2107) {
  if (IsWindowsProgram()) {
    GTEST_SKIP() << "wine difference: FileTimeToDosDateTime does not fail "
                    "for a year after 2107";
  }
  MakeFile("future.txt", SourceText());
  SetModificationYear("future.txt", 2108);
  ExpectCountsAsFile("future.txt", false);
}

// The working directory also holds "My Files\a.txt".
class RawCommandLineTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    if (!IsWindowsProgram()) {
      GTEST_SKIP() << "a Linux program gets its arguments already split";
    }
    ASSERT_EQ(mkdir(PathOf("My Files").c_str(), 0755), 0);
    MakeFile("My Files/a.txt", "in the folder");
  }

  // Gives the program each raw command line, and checks all that it prints.
  void ExpectSplitting(const std::vector<RawCommandLineCase>& cases) {
    for (const RawCommandLineCase& test_case : cases) {
      SCOPED_TRACE(test_case.Name);
      SetUp();
      RunOptions options;
      options.RawArguments = test_case.RawArguments;
      RunResult result = Run(options);
      EXPECT_TRUE(EndedNormally(result));
      EXPECT_EQ(result.Output, test_case.Expected);
    }
  }
};

TEST_F(RawCommandLineTest, QuotesMakeOneArgument) {
  ExpectSplitting(
      {{"QuotedStretchInsideName", "read first 13 bytes of \"My Files\"\\a.txt",
        PagerOutput("in the folder")},
       {"QuotedSpaceInsideName", "read first 13 bytes of My\" \"Files\\a.txt",
        PagerOutput("in the folder")},
       {"QuotedStretchAfterDrive",
        "read first 10 bytes of C:\\\"My Files\"\\a.txt",
        Printed(MissingSource("C:\\My Files\\a.txt"))},
       {"QuotedNameWithSpace", "read first 10 bytes of \"C:\\My Files\\a.txt\"",
        Printed(MissingSource("C:\\My Files\\a.txt"))},
       {"UnclosedQuoteRunsToTheEnd", "read first 13 bytes of \"My Files\\a.txt",
        PagerOutput("in the folder")},
       {"BackslashBeforeClosingQuote", "read first 5 bytes of \"x\\\" y",
        Printed(MissingSource("x\\"))},
       {"AdjacentQuotedStretches", "read first 5 bytes of \"a.\"\"txt\"",
        PagerOutput("abcde")},
       {"EmptyPairInsideWord", "re\"\"ad first 5 bytes of a.txt",
        PagerOutput("abcde")},
       {"WholeCommandQuoted", "\"read first 5 bytes of a.txt\"",
        PagerOutput("abcde")}});
}

TEST_F(RawCommandLineTest, BlanksAndEmptyArgumentsSeparate) {
  ExpectSplitting({{"TabsBetweenArguments", "read\tfirst\t5\tbytes\tof\ta.txt",
                    PagerOutput("abcde")},
                   {"ControlBytesBetweenArguments",
                    "read\x01"
                    "first\x0b"
                    "5 bytes\x1f"
                    "of a.txt",
                    PagerOutput("abcde")},
                   {"EmptyPairBeforeHelp", "\"\" help", kHelpScreen},
                   {"QuotedHelp", "\"help\"", kHelpScreen},
                   {"LoneQuoteAtTheEndEndsTheList", "help \"", kHelpScreen},
                   {"BlanksOnly", " \t ", kPrompt},
                   {"EmptyPairsOnly", "\"\" \"\"", kPrompt}});
}

TEST_F(CommandTest, WordsAfterOutputNameAreIgnored) {
  RunResult result = Run(
      {"write", "first", "5", "bytes", "of", "a.txt", "to", "b.txt", "c.txt"},
      "");
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.Output, Printed(Done()));
  EXPECT_EQ(FileContent("b.txt"), "abcde");
  EXPECT_FALSE(FileContent("c.txt").has_value());
}

}  // namespace
}  // namespace e2e
