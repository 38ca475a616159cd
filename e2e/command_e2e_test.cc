// End-to-end tests of the command side of the program: how it gets its
// command from the arguments or from a typed line, the prompt and the help
// screen, how the command text is cut into words, every message for a refused
// command, the amounts it accepts, the test that the source file exists, and
// how many lines of input it reads before it ends.

#include <sys/stat.h>
#include <sys/time.h>

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "program_test.h"

namespace e2e {
namespace {

using e2e::operator<<;

Lines BadDirection() {
  return {
      "Bad command: 2nd parameter has to determine wheter to read from the "
      "beginning",
      "or the end of the file (type \"first\" or \"last\"). Enter HELP for "
      "help.",
  };
}

Lines BadNumber(const std::string& token) {
  return {"\"" + token +
              "\" is a bad number. Use only numbers and points as decimal "
              "point.",
          "Enter HELP for help."};
}

Lines BadUnit(const std::string& token) {
  return {"Bad unit: \"" + token +
          "\" is not a valid unit. Enter HELP for help."};
}

Lines NoOutputFile() { return {"No output file given! Enter HELP for help."}; }

Lines BadAmount() {
  return {
      "Bad amount: the part has to be from 0 to 2147483647 Bytes. Enter HELP "
      "for help."};
}

// The file a.txt that most commands here name.
const char kSource[] = "abcdefghijklmnopqrst";

// What the pager prints for a part of at most one line when every answer is
// empty.
Lines PagerOutput(const std::string& part) {
  Lines lines = PagerOpeningLines();
  if (!part.empty()) lines.push_back(part);
  lines.push_back(std::to_string(part.size()) + " Bytes printed.");
  return lines;
}

// Gives every test the file a.txt with kSource in it.
class CommandTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    MakeFile("a.txt", kSource);
  }
};

// Arguments that ask for the help screen, alone.
struct HelpArgumentsCase {
  const char* name;
  std::vector<std::string> arguments;
};

class HelpArgumentsTest
    : public CommandTest,
      public ::testing::WithParamInterface<HelpArgumentsCase> {};

TEST_P(HelpArgumentsTest, ShowsHelpScreenWithoutPrompt) {
  for (const std::string input : {"", "one\r\ntwo\r\n"}) {
    SCOPED_TRACE("input: " + input);
    RunResult result = Run(GetParam().arguments, input);
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.output, HelpScreen());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, HelpArgumentsTest,
    ::testing::Values(HelpArgumentsCase{"LowerCase", {"help"}},
                      HelpArgumentsCase{"UpperCase", {"HELP"}},
                      HelpArgumentsCase{"Capitalised", {"Help"}},
                      HelpArgumentsCase{"MixedCase", {"hElP"}},
                      HelpArgumentsCase{"AfterEmptyArgument", {"", "help"}},
                      HelpArgumentsCase{"BeforeEmptyArgument", {"help", ""}}),
    CaseName());

// A typed help line, with whatever follows it on standard input.
struct TypedHelpCase {
  const char* name;
  std::string input;
};

class TypedHelpTest : public CommandTest,
                      public ::testing::WithParamInterface<TypedHelpCase> {};

TEST_P(TypedHelpTest, ShowsPromptThenHelpScreen) {
  RunResult result = RunTyped(GetParam().input);
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.output, Prompt() + HelpScreen());
}

INSTANTIATE_TEST_SUITE_P(
    Typed, TypedHelpTest,
    ::testing::Values(TypedHelpCase{"LowerCase", "help\n"},
                      TypedHelpCase{"UpperCaseCrLf", "HELP\r\n"},
                      TypedHelpCase{"WithoutLineEnd", "Help"},
                      TypedHelpCase{"FollowedByCommand",
                                    "help\nread first 5 bytes of a.txt\n"},
                      TypedHelpCase{"FollowedByTwoLines",
                                    "hElP\r\nabort\r\nmore\r\n"}),
    CaseName());

// Input that ends the run right after the prompt.
struct PromptOnlyCase {
  const char* name;
  std::string input;
  InputKind input_kind;
};

class PromptOnlyTest : public CommandTest,
                       public ::testing::WithParamInterface<PromptOnlyCase> {};

TEST_P(PromptOnlyTest, PrintsPromptAndNothingMore) {
  RunOptions options;
  options.input = GetParam().input;
  options.input_kind = GetParam().input_kind;
  RunResult result = Run(options);
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.output, Prompt());
}

INSTANTIATE_TEST_SUITE_P(
    Typed, PromptOnlyTest,
    ::testing::Values(
        PromptOnlyCase{"EmptyInputFile", "", InputKind::kFile},
        PromptOnlyCase{"ClosedPipe", "", InputKind::kPipe},
        PromptOnlyCase{"EmptyLine", "\n", InputKind::kFile},
        PromptOnlyCase{"EmptyCrLfLine", "\r\n", InputKind::kFile},
        PromptOnlyCase{"LoneCarriageReturn", "\r", InputKind::kFile},
        PromptOnlyCase{"EmptyLineBeforeCommand",
                       "\nread first 5 bytes of a.txt\n", InputKind::kPipe}),
    CaseName());

// A run whose input comes through a pipe that stays open after the given
// lines. The run either has to end by itself after reading exactly these
// lines, or has to wait for more until the pipe is closed.
struct InputReadingCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string input;
  bool ends_by_itself;
  std::string expected_output;
};

class InputReadingTest
    : public CommandTest,
      public ::testing::WithParamInterface<InputReadingCase> {};

TEST_P(InputReadingTest, ReadsExactlyTheLinesItNeeds) {
  const InputReadingCase& test_case = GetParam();
  RunOptions options;
  options.arguments = test_case.arguments;
  options.input = test_case.input;
  options.input_kind = InputKind::kPipe;
  // A run that ends by itself is given plenty of time; one that must wait is
  // watched long enough to see that it does not end.
  options.input_hold =
      std::chrono::milliseconds(test_case.ends_by_itself ? 20000 : 1000);
  RunResult result = Run(options);
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.ended_with_input_open, test_case.ends_by_itself);
  EXPECT_EQ(result.output, test_case.expected_output);
}

std::vector<std::string> ReadOneByte() {
  return {"read", "first", "1", "bytes", "of", "a.txt"};
}

INSTANTIATE_TEST_SUITE_P(
    Pipe, InputReadingTest,
    ::testing::Values(
        InputReadingCase{
            "HelpArgumentReadsOneLine", {"help"}, "next\n", true, HelpScreen()},
        InputReadingCase{
            "HelpArgumentWaitsForItsLine", {"help"}, "", false, HelpScreen()},
        InputReadingCase{"TypedHelpReadsOneMoreLine",
                         {},
                         "help\nnext\n",
                         true,
                         Prompt() + HelpScreen()},
        InputReadingCase{"TypedHelpWaitsForOneMoreLine",
                         {},
                         "help\n",
                         false,
                         Prompt() + HelpScreen()},
        InputReadingCase{"EmptyLineReadsNothingMore", {}, "\n", true, Prompt()},
        InputReadingCase{"RefusedCommandReadsOneLine",
                         {"reed"},
                         "next\n",
                         true,
                         ConsoleLines(UnknownCommand("reed"))},
        InputReadingCase{"RefusedCommandWaitsForItsLine",
                         {"reed"},
                         "",
                         false,
                         ConsoleLines(UnknownCommand("reed"))},
        InputReadingCase{"ReadReadsTwoAnswersAndOneLine", ReadOneByte(),
                         "\n\nnext\n", true, ConsoleLines(PagerOutput("a"))},
        InputReadingCase{"ReadWaitsAfterCountLine", ReadOneByte(), "\n\n",
                         false, ConsoleLines(PagerOutput("a"))},
        InputReadingCase{
            "NewOutputReadsOnlyTheLastLine",
            {"write", "first", "1", "bytes", "of", "a.txt", "to", "new.txt"},
            "next\n",
            true,
            ConsoleLines({"Done."})}),
    CaseName());

// A typed command line and the lines that the program answers it with, after
// the prompt.
struct TypedCommandCase {
  const char* name;
  std::string line;
  Lines expected;
};

class ParserMessageTest
    : public CommandTest,
      public ::testing::WithParamInterface<TypedCommandCase> {};

TEST_P(ParserMessageTest, PrintsMessageAfterPrompt) {
  RunResult result = RunTyped(GetParam().line + "\n");
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.output, Prompt() + ConsoleLines(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Verb, ParserMessageTest,
    ::testing::Values(
        TypedCommandCase{"Unknown", "reed first 10 bytes of a.txt",
                         UnknownCommand("reed")},
        TypedCommandCase{"ShownLowerCased", "REED First",
                         UnknownCommand("reed")},
        TypedCommandCase{"WithFullStop", "read. first 10 bytes of a.txt",
                         UnknownCommand("read.")},
        TypedCommandCase{"BytesBeyondZKept", "R\311AD first",
                         UnknownCommand("r\311ad")},
        TypedCommandCase{"SpacesOnly", "   ", UnknownCommand("")},
        TypedCommandCase{"QuotesOnly", "\" \"\"", UnknownCommand("")},
        TypedCommandCase{"HelpAfterSpace", " help", UnknownCommand("help")},
        TypedCommandCase{"HelpBeforeSpace", "help ", UnknownCommand("help")},
        TypedCommandCase{"HelpWithMoreWords", "help me",
                         UnknownCommand("help")},
        TypedCommandCase{"QuotedFirstWordRunsOn",
                         "\"read\" first 10 bytes of a.txt",
                         UnknownCommand("read\" first 10 bytes of a.txt")},
        TypedCommandCase{"TabJoinsWords", "read\tfirst 10 bytes of a.txt",
                         UnknownCommand("read\tfirst")},
        TypedCommandCase{"ByteTwentySixIsOrdinary", "\x1a",
                         UnknownCommand("\x1a")}),
    CaseName());

INSTANTIATE_TEST_SUITE_P(
    Direction, ParserMessageTest,
    ::testing::Values(
        TypedCommandCase{"Missing", "read", BadDirection()},
        TypedCommandCase{"Unknown", "read middle 10 bytes of a.txt",
                         BadDirection()},
        TypedCommandCase{"Abbreviated", "write 1st 10 bytes", BadDirection()}),
    CaseName());

INSTANTIATE_TEST_SUITE_P(
    Amount, ParserMessageTest,
    ::testing::Values(
        TypedCommandCase{"Missing", "read first", BadNumber("")},
        TypedCommandCase{"EmptyQuoted", "read first \"\" bytes of a.txt",
                         BadNumber("")},
        TypedCommandCase{"Word", "read first ten bytes of a.txt",
                         BadNumber("ten")},
        TypedCommandCase{"WordShownAsTyped", "read first TEN bytes of a.txt",
                         BadNumber("TEN")},
        TypedCommandCase{"TwoPoints", "read first 1.2.3 bytes of a.txt",
                         BadNumber("1.2.3")},
        TypedCommandCase{"Hexadecimal", "read first 0x10 bytes of a.txt",
                         BadNumber("0x10")},
        TypedCommandCase{"ExponentAlone", "read first e5 bytes of a.txt",
                         BadNumber("e5")},
        TypedCommandCase{"SignedExponentAlone", "read first -E3 bytes",
                         BadNumber("-E3")},
        TypedCommandCase{"SignAlone", "read first - bytes of a.txt",
                         BadNumber("-")},
        TypedCommandCase{"ExponentOfFiveThousand", "read first 1e5000 bytes",
                         BadNumber("1e5000")},
        TypedCommandCase{"BeyondExtendedRange", "read first 1e4999 bytes",
                         BadNumber("1e4999")},
        TypedCommandCase{"BeyondDoubleRange", "read first 1e400 bytes",
                         BadNumber("1e400")},
        TypedCommandCase{"DecimalComma", "read first 1,5 bytes of a.txt",
                         BadNumber("1,5")},
        TypedCommandCase{"ThousandsSeparator", "read first 1,000 bytes",
                         BadNumber("1,000")},
        TypedCommandCase{"Infinity", "read first inf bytes", BadNumber("inf")},
        TypedCommandCase{"NotANumber", "read first NaN bytes",
                         BadNumber("NaN")},
        TypedCommandCase{"TabBeforeDigits", "read first \t5 bytes of a.txt",
                         BadNumber("\t5")}),
    CaseName());

INSTANTIATE_TEST_SUITE_P(
    Unit, ParserMessageTest,
    ::testing::Values(TypedCommandCase{"Missing", "read first 10", BadUnit("")},
                      TypedCommandCase{"Binary", "read first 10 KiB of a.txt",
                                       BadUnit("kib")},
                      TypedCommandCase{"SingleLetter",
                                       "read first 10 k of a.txt",
                                       BadUnit("k")},
                      TypedCommandCase{"Singular", "read first 1 BYTE of a.txt",
                                       BadUnit("byte")}),
    CaseName());

INSTANTIATE_TEST_SUITE_P(
    Keyword, ParserMessageTest,
    ::testing::Values(
        TypedCommandCase{"MissingOf", "read first 10 bytes", BadCommand()},
        TypedCommandCase{"FromInsteadOfOf", "read first 10 bytes from a.txt",
                         BadCommand()},
        TypedCommandCase{"MissingTo", "write first 10 bytes of a.txt",
                         BadCommand()},
        TypedCommandCase{"IntoInsteadOfTo",
                         "write first 10 bytes of a.txt into out.dat",
                         BadCommand()}),
    CaseName());

INSTANTIATE_TEST_SUITE_P(
    Source, ParserMessageTest,
    ::testing::Values(
        TypedCommandCase{"NoName", "read first 10 bytes of", MissingSource("")},
        TypedCommandCase{"NoSuchFile", "read first 10 bytes of missing.txt",
                         MissingSource("missing.txt")},
        TypedCommandCase{"TestedBeforeTo",
                         "write first 10 bytes of missing.txt into out.dat",
                         MissingSource("missing.txt")},
        TypedCommandCase{"UnquotedSpaceEndsName",
                         "read last 100 bytes of my dir\\log.txt",
                         MissingSource("my")},
        TypedCommandCase{"QuotedAfterTwoSpaces",
                         "read first 10 bytes of  \"x y\" z",
                         MissingSource("x y")},
        TypedCommandCase{"QuotedAfterThreeSpacesIsCut",
                         "read first 10 bytes of   \"x y\" z",
                         MissingSource("x")},
        TypedCommandCase{"QuotedAfterThreeSpacesRunsOn",
                         "write first 10 bytes of   \"x.txt\" to b",
                         MissingSource("x.txt\" to b")},
        TypedCommandCase{"QuotesInsideWord",
                         "read first 10 bytes of ab\"c d\"e f",
                         MissingSource("ab\"c d\"e")},
        TypedCommandCase{"DoubledQuotesAroundSpacedName",
                         "read first 10 bytes of \"\"x y\"\" z",
                         MissingSource("x")},
        TypedCommandCase{"DoubledQuotesAroundWord",
                         "read first 10 bytes of \"\"xyz\"\" z",
                         MissingSource("xyz")},
        TypedCommandCase{"UnbalancedQuote", "read first 10 bytes of \"x y to z",
                         MissingSource("x y to z")},
        TypedCommandCase{"EmptyQuotedName", "read first 10 bytes of \"\" z",
                         MissingSource("")},
        TypedCommandCase{"NameWithNulByte",
                         std::string("read first 10 bytes of a.txt\0", 29),
                         MissingSource(std::string("a.txt\0", 6))},
        TypedCommandCase{"LongName",
                         "read first 10 bytes of " + std::string(5000, 'n'),
                         MissingSource(std::string(5000, 'n'))}),
    CaseName());

INSTANTIATE_TEST_SUITE_P(
    Output, ParserMessageTest,
    ::testing::Values(TypedCommandCase{"NoName",
                                       "write first 10 bytes of a.txt to",
                                       NoOutputFile()},
                      TypedCommandCase{"EmptyQuotedName",
                                       "write first 10 bytes of a.txt to \"\"",
                                       NoOutputFile()}),
    CaseName());

INSTANTIATE_TEST_SUITE_P(
    ByteCount, ParserMessageTest,
    ::testing::Values(
        TypedCommandCase{"MinusOne", "read first -1 bytes of a.txt",
                         BadAmount()},
        TypedCommandCase{"RoundsToMinusOne", "read last -0.6 bytes of a.txt",
                         BadAmount()},
        TypedCommandCase{"NegativeHalfToEven", "read first -1.5 bytes of a.txt",
                         BadAmount()},
        TypedCommandCase{"OneAboveLimit",
                         "read first 2147483648 bytes of a.txt", BadAmount()},
        TypedCommandCase{"HalfAboveLimitRoundsUp",
                         "read first 2147483647.5 bytes of a.txt", BadAmount()},
        TypedCommandCase{"AboveLimitInKilobytes",
                         "read first 2147483.648 kb of a.txt", BadAmount()},
        TypedCommandCase{"AboveLimitInMegabytes",
                         "read first 2147.483648 MB of a.txt", BadAmount()},
        TypedCommandCase{"FourGibibytes",
                         "read first 4294967296 bytes of a.txt", BadAmount()},
        TypedCommandCase{"BeyondSixtyFourBits",
                         "read first 1e19 bytes of a.txt", BadAmount()},
        TypedCommandCase{"Huge", "write last 1e300 bytes of a.txt to b.txt",
                         BadAmount()},
        TypedCommandCase{"LimitAccepted",
                         "read first 2147483647 bytes of a.txt", ReadFailure()},
        TypedCommandCase{"HalfBelowLimitRoundsDown",
                         "read last 2147483646.5 bytes of a.txt",
                         ReadFailure()}),
    CaseName());

// A valid command and the part of src.bin that it has to write to out.bin.
struct AcceptedAmountCase {
  const char* name;
  std::string line;
  std::size_t offset;
  std::size_t count;
};

class AcceptedAmountTest
    : public CommandTest,
      public ::testing::WithParamInterface<AcceptedAmountCase> {};

TEST_P(AcceptedAmountTest, WritesThePartOfThatSize) {
  const std::string source = CountingText(2000000);
  MakeFile("src.bin", source);
  RunResult result = RunTyped(GetParam().line + "\n");
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.output, Prompt() + ConsoleLines({"Done."}));
  EXPECT_EQ(FileContent("out.bin"),
            source.substr(GetParam().offset, GetParam().count));
}

// Builds the case of "write first {amount} {unit} of src.bin to out.bin".
AcceptedAmountCase FirstPart(const char* name, const std::string& amount,
                             const std::string& unit, std::size_t count) {
  return {name, "write first " + amount + " " + unit + " of src.bin to out.bin",
          0, count};
}

INSTANTIATE_TEST_SUITE_P(
    Typed, AcceptedAmountTest,
    ::testing::Values(
        FirstPart("Integer", "10", "bytes", 10),
        FirstPart("Exponent", "1e3", "bytes", 1000),
        FirstPart("CapitalExponent", "1E3", "Bytes", 1000),
        FirstPart("LeadingZerosInExponent", "1e0003", "bytes", 1000),
        FirstPart("ExponentWithoutDigits", "1e", "bytes", 1),
        FirstPart("SignedExponentWithoutDigits", "1e+", "bytes", 1),
        FirstPart("NegativeExponent", "1500e-3", "bytes", 2),
        FirstPart("ManyFractionDigits", "0.000000000000000000001e22", "bytes",
                  10),
        FirstPart("PlusSign", "+7", "bytes", 7),
        FirstPart("LeadingZeros", "007", "bytes", 7),
        FirstPart("MinusZero", "-0", "bytes", 0),
        FirstPart("SmallNegativeRoundsToZero", "-0.4", "bytes", 0),
        FirstPart("MinusHalfRoundsToZero", "-0.5", "bytes", 0),
        FirstPart("PointAlone", ".", "bytes", 0),
        FirstPart("LeadingPoint", ".5", "kb", 500),
        FirstPart("TrailingPoint", "5.", "KB", 5000),
        FirstPart("HalfToEvenDown", "2.5", "bytes", 2),
        FirstPart("HalfToEvenUp", "3.5", "bytes", 4),
        FirstPart("HalfToZero", "0.5", "bytes", 0),
        FirstPart("DoubleAboveHalfRoundsUp", "0.0025", "kb", 3),
        FirstPart("TinyDoubleAboveHalf", "0.0005", "kB", 1),
        FirstPart("DoubleBelowValueRoundsDown", "1.0005", "Kb", 1000),
        FirstPart("QuotedWithSpaces", "\" 10 \"", "bytes", 10),
        FirstPart("Megabytes", "1.5", "mb", 1500000),
        AcceptedAmountCase{"KeywordsInAnyCase",
                           "WRITE First 10 KB OF src.bin TO out.bin", 0, 10000},
        AcceptedAmountCase{"LastInAnyCase",
                           "Write LAST 1.5 Mb OF src.bin To out.bin", 500000,
                           1500000},
        AcceptedAmountCase{"SeveralSpacesBetweenWords",
                           "write  first   3  bytes of  src.bin   to out.bin",
                           0, 3}),
    CaseName());

// Arguments and what the program prints for them.
struct ArgumentsCase {
  const char* name;
  std::vector<std::string> arguments;
  Lines expected;
};

class ArgumentJoiningTest
    : public CommandTest,
      public ::testing::WithParamInterface<ArgumentsCase> {};

TEST_P(ArgumentJoiningTest, JoinsArgumentsIntoOneCommand) {
  MakeFile("my file.txt", "spaced name");
  RunResult result = Run(GetParam().arguments, "");
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.output, ConsoleLines(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ArgumentJoiningTest,
    ::testing::Values(
        ArgumentsCase{"SpacedArgumentIsOneName",
                      {"read", "first", "11", "bytes", "of", "my file.txt"},
                      PagerOutput("spaced name")},
        ArgumentsCase{"SpacedWordsAsSeparateArguments",
                      {"read", "first", "11", "bytes", "of", "my", "file.txt"},
                      MissingSource("my")},
        ArgumentsCase{"WholeCommandInOneArgument",
                      {"read first 5 bytes of a.txt"},
                      PagerOutput("abcde")},
        ArgumentsCase{"SpacedArgumentStaysOneWord",
                      {"read", "first 5", "bytes", "of", "a.txt"},
                      BadDirection()},
        ArgumentsCase{"TabStaysInsideWord",
                      {"read\tfirst", "5", "bytes", "of", "a.txt"},
                      UnknownCommand("read\tfirst")},
        ArgumentsCase{"KeywordsInAnyCase",
                      {"READ", "Last", "5", "BYTES", "Of", "a.txt"},
                      PagerOutput("pqrst")},
        ArgumentsCase{
            "HelpWithMoreWords", {"help", "me"}, UnknownCommand("help")},
        ArgumentsCase{
            "WordsAfterReadIgnored",
            {"read", "first", "5", "bytes", "of", "a.txt", "to", "b.txt"},
            PagerOutput("abcde")}),
    CaseName());

// The same command with different line ends and stray carriage returns.
struct LineEndCase {
  const char* name;
  std::string input;
};

class LineEndTest : public CommandTest,
                    public ::testing::WithParamInterface<LineEndCase> {};

TEST_P(LineEndTest, GivesSameCommand) {
  RunResult result = RunTyped(GetParam().input);
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.output, Prompt() + ConsoleLines(PagerOutput("abcde")));
}

INSTANTIATE_TEST_SUITE_P(
    Typed, LineEndTest,
    ::testing::Values(
        LineEndCase{"LineFeed", "read first 5 bytes of a.txt\n"},
        LineEndCase{"CarriageReturnLineFeed",
                    "read first 5 bytes of a.txt\r\n"},
        LineEndCase{"NoLineEnd", "read first 5 bytes of a.txt"},
        LineEndCase{"TwoCarriageReturns", "read first 5 bytes of a.txt\r\r\n"},
        LineEndCase{"CarriageReturnInsideWord",
                    "re\rad first 5 bytes of a.t\rxt\n"},
        LineEndCase{"CarriageReturnAtStart", "\rread first 5 bytes of a.txt\n"},
        LineEndCase{"CrLfAnswersFollow",
                    "read first 5 bytes of a.txt\r\n\r\n\r\n\r\n"}),
    CaseName());

// A name that the existence test looks at, and whether it counts as a file.
struct ExistenceCase {
  const char* name;
  std::string file_name;
  bool is_directory;
  int modification_year;  // 0 leaves the time of creation.
  bool counts_as_file;
};

class SourceExistenceTest
    : public CommandTest,
      public ::testing::WithParamInterface<ExistenceCase> {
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
};

TEST_P(SourceExistenceTest, AcceptsOnlyFilesWithDosTime) {
  const ExistenceCase& test_case = GetParam();
  if (IsWindowsProgram() && test_case.modification_year > 2107) {
    GTEST_SKIP() << "wine difference: FileTimeToDosDateTime does not fail "
                    "for a year after 2107";
  }
  if (test_case.is_directory) {
    ASSERT_EQ(mkdir(PathOf(test_case.file_name).c_str(), 0755), 0);
  } else {
    MakeFile(test_case.file_name, kSource);
  }
  if (test_case.modification_year != 0) {
    SetModificationYear(test_case.file_name, test_case.modification_year);
  }
  RunResult result =
      Run({"read", "first", "5", "bytes", "of", test_case.file_name}, "");
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.output,
            ConsoleLines(test_case.counts_as_file
                             ? PagerOutput("abcde")
                             : MissingSource(test_case.file_name)));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, SourceExistenceTest,
    ::testing::Values(
        ExistenceCase{"Directory", "sub", true, 0, false},
        ExistenceCase{"OldDirectory", "old", true, 1990, false},
        ExistenceCase{"Before1980", "old.txt", false, 1979, false},
        ExistenceCase{"In1980", "early.txt", false, 1980, true},
        ExistenceCase{"In2107", "late.txt", false, 2107, true},
        ExistenceCase{"After2107", "future.txt", false, 2108, false}),
    CaseName());

// A raw command line after the program's name, as the Windows program gets
// it, and everything that the program prints for it.
struct RawCommandLineCase {
  const char* name;
  std::string raw_arguments;
  std::string expected;
};

// The working directory also holds "My Files\a.txt".
class RawCommandLineTest
    : public CommandTest,
      public ::testing::WithParamInterface<RawCommandLineCase> {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    if (!IsWindowsProgram()) {
      GTEST_SKIP() << "a Linux program gets its arguments already split";
    }
    ASSERT_EQ(mkdir(PathOf("My Files").c_str(), 0755), 0);
    MakeFile("My Files/a.txt", "in the folder");
  }
};

TEST_P(RawCommandLineTest, SplitsItByTheProgramsOwnRules) {
  RunOptions options;
  options.raw_arguments = GetParam().raw_arguments;
  RunResult result = Run(options);
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.output, GetParam().expected);
}

std::string ShownPart(const std::string& part) {
  return ConsoleLines(PagerOutput(part));
}

INSTANTIATE_TEST_SUITE_P(
    Windows, RawCommandLineTest,
    ::testing::Values(
        RawCommandLineCase{"QuotedStretchInsideName",
                           "read first 13 bytes of \"My Files\"\\a.txt",
                           ShownPart("in the folder")},
        RawCommandLineCase{"QuotedSpaceInsideName",
                           "read first 13 bytes of My\" \"Files\\a.txt",
                           ShownPart("in the folder")},
        RawCommandLineCase{"QuotedStretchAfterDrive",
                           "read first 10 bytes of C:\\\"My Files\"\\a.txt",
                           ConsoleLines(MissingSource("C:\\My Files\\a.txt"))},
        RawCommandLineCase{"QuotedNameWithSpace",
                           "read first 10 bytes of \"C:\\My Files\\a.txt\"",
                           ConsoleLines(MissingSource("C:\\My Files\\a.txt"))},
        RawCommandLineCase{"UnclosedQuoteRunsToTheEnd",
                           "read first 13 bytes of \"My Files\\a.txt",
                           ShownPart("in the folder")},
        RawCommandLineCase{"BackslashBeforeClosingQuote",
                           "read first 5 bytes of \"x\\\" y",
                           ConsoleLines(MissingSource("x\\"))},
        RawCommandLineCase{"TabsBetweenArguments",
                           "read\tfirst\t5\tbytes\tof\ta.txt",
                           ShownPart("abcde")},
        RawCommandLineCase{"ControlBytesBetweenArguments",
                           "read\x01"
                           "first\x0b"
                           "5 bytes\x1f"
                           "of a.txt",
                           ShownPart("abcde")},
        RawCommandLineCase{"AdjacentQuotedStretches",
                           "read first 5 bytes of \"a.\"\"txt\"",
                           ShownPart("abcde")},
        RawCommandLineCase{"EmptyPairInsideWord",
                           "re\"\"ad first 5 bytes of a.txt",
                           ShownPart("abcde")},
        RawCommandLineCase{"WholeCommandQuoted",
                           "\"read first 5 bytes of a.txt\"",
                           ShownPart("abcde")},
        RawCommandLineCase{"EmptyPairBeforeHelp", "\"\" help", HelpScreen()},
        RawCommandLineCase{"QuotedHelp", "\"help\"", HelpScreen()},
        RawCommandLineCase{"LoneQuoteAtTheEndEndsTheList", "help \"",
                           HelpScreen()},
        RawCommandLineCase{"BlanksOnly", " \t ", Prompt()},
        RawCommandLineCase{"EmptyPairsOnly", "\"\" \"\"", Prompt()}),
    CaseName());

TEST_F(CommandTest, WordsAfterOutputNameAreIgnored) {
  RunResult result = Run(
      {"write", "first", "5", "bytes", "of", "a.txt", "to", "b.txt", "c.txt"},
      "");
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.output, ConsoleLines({"Done."}));
  EXPECT_EQ(FileContent("b.txt"), "abcde");
  EXPECT_FALSE(FileContent("c.txt").has_value());
}

// Standard input opened on a directory fails at the first read, under wine
// as well.
struct ConsoleFailureCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string output_before_failure;
};

class ConsoleFailureTest
    : public CommandTest,
      public ::testing::WithParamInterface<ConsoleFailureCase> {};

TEST_P(ConsoleFailureTest, EndsWithDiagnosticAndCodeOne) {
  ASSERT_EQ(mkdir(PathOf("input").c_str(), 0755), 0);
  RunOptions options;
  options.arguments = GetParam().arguments;
  options.input_kind = InputKind::kPath;
  options.input_path = PathOf("input");
  RunResult result = Run(options);
  EXPECT_TRUE(EndedWithCode(result, 1));
  const std::string& before = GetParam().output_before_failure;
  ASSERT_EQ(result.output.substr(0, before.size()), before);
  const std::string diagnostic = result.output.substr(before.size());
  EXPECT_EQ(diagnostic.rfind("Console failure: ", 0), 0u) << diagnostic;
  EXPECT_EQ(diagnostic.find("\r\n"), diagnostic.size() - 2) << diagnostic;
}

INSTANTIATE_TEST_SUITE_P(
    DirectoryInput, ConsoleFailureTest,
    ::testing::Values(ConsoleFailureCase{"AtPrompt", {}, Prompt()},
                      ConsoleFailureCase{"AtFinalWait",
                                         {"reed"},
                                         ConsoleLines(UnknownCommand("reed"))},
                      ConsoleFailureCase{"AtFirstPagerAnswer", ReadOneByte(),
                                         ConsoleLines(PagerOpeningLines())}),
    CaseName());

}  // namespace
}  // namespace e2e
