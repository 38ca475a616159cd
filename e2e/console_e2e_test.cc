// End-to-end tests of the console: the pager's pages, its count and its
// blanked control bytes; standard output closed, full, a pipe whose reader
// has gone or that takes only a few bytes at a time, whose writes store
// nothing, or in non-blocking mode; standard input closed, a folder, a line
// without end, ending in the middle of a dialog, interrupted by signals,
// late, or in non-blocking mode; and lines of megabytes and the bytes 0 and
// 128 to 255 in what is typed. Every test shows the exit code, what was
// printed and what became of the files.

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "preload.h"
#include "program_test.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;

using e2e::operator<<;

// text.txt: a text without control bytes, longer than the parts taken of it.
const std::size_t kTextSize = 6000;

// Gives every test a.txt, old.txt and text.txt.
class ConsoleTest : public WorkingFileTest {
 protected:
  void SetUp() override {
    WorkingFileTest::SetUp();
    MakeFile("text.txt", CountingText(kTextSize));
  }
  // The names in the working directory, sorted.
  std::vector<std::string> DirectoryNames() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(PathOf(""))) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

// ---------------------------------------------------------------------------
// The pager: its pages, the answers between them and its count line.

// The line ends CR LF, `count` times.
std::string CrLfPairs(int count) {
  std::string text;
  for (int pair = 0; pair < count; ++pair) text += "\r\n";
  return text;
}

// A "read" of the first `PartSize` bytes of a text, with the answers given,
// and the output expected: `FullLines` lines of 79 bytes, then one line of
// `LastLineLength` bytes when that is above 0, then the closing lines. In
// the answers, a third line after a part that fits one page is read by the
// final wait, so an "abort" there shows that no further prompt came.
TEST_F(ConsoleTest, ShowsPagesAndCount) {
  struct PageCase {
    const char* Name;
    std::size_t PartSize;
    std::string Answers;
    std::size_t FullLines;
    std::size_t LastLineLength;
    Lines Closing;
  };
  const PageCase cases[] = {
      {"HundredBytes", 100, "\n\nabort\n", 1, 21, BytesPrinted(100)},
      {"HundredBytesAbortAfterLastPage", 100, "\nabort\n", 1, 21,
       Joined(AbortedByUser(), BytesPrinted(100))},
      {"OneFullPage", 1896, "\n\nabort\n", 24, 0, BytesPrinted(1896)},
      {"OneByteOnSecondPage", 1897, "\n\nabort\n", 24, 1,
       Joined(AbortedByUser(), BytesPrinted(1897))},
      {"OneByteOnSecondPageAtEndOfInput", 1897, "", 24, 1, BytesPrinted(1897)},
      {"AbortAtFirstPrompt", 5000, "abort\n", 0, 0, AbortedBeforeStart()},
      {"SpacedQuotedAbortAtFirstPrompt", 5000, "  \"Abort\" \r\n", 0, 0,
       AbortedBeforeStart()},
      {"AbortAfterFirstPage", 5000, "\nabort\n", 24, 0,
       Joined(AbortedByUser(), BytesPrinted(1896))},
      {"UpperCaseAbortAfterSecondPage", 5000, "\nabort please\nABORT\n", 48, 0,
       Joined(AbortedByUser(), BytesPrinted(3792))},
      {"OtherAnswersContinue", 5000, "x\nabort\t\nA\nabort.\n", 63, 23,
       BytesPrinted(5000)},
      {"AllPagesAtEndOfInput", 5000, "", 63, 23, BytesPrinted(5000)},
      {"EmptyPartHasNoPagePrompt", 0, "\nabort\n", 0, 0, BytesPrinted(0)},
      {"EmptyPartAbortAtFirstPrompt", 0, "ABORT\n", 0, 0,
       AbortedBeforeStart()}};
  const std::string text = CountingText(kTextSize);
  for (const PageCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    RunResult result =
        Run(Words("read first " + std::to_string(test_case.PartSize) +
                  " bytes of text.txt"),
            test_case.Answers);
    EXPECT_TRUE(EndedNormally(result));
    Lines expected = PagerAnnouncement();
    for (std::size_t line = 0; line < test_case.FullLines; ++line) {
      expected.push_back(text.substr(line * 79, 79));
    }
    if (test_case.LastLineLength > 0) {
      expected.push_back(
          text.substr(test_case.FullLines * 79, test_case.LastLineLength));
    }
    EXPECT_EQ(result.Output, Printed(Joined(expected, test_case.Closing)));
  }
}

// A source of a few bytes and the lines that the pager shows for all of it.
TEST_F(ConsoleTest, ShowsControlBytesAsSpaces) {
  struct BlankingCase {
    const char* Name;
    std::string Source;
    Lines Shown;
  };
  const BlankingCase cases[] = {
      {"ControlBytes", std::string("\0\t\n\r\x1a\x1f", 6), {"      "}},
      {"OtherBytesKept", "\x20\x7f\x80\xff", {"\x20\x7f\x80\xff"}},
      {"BetweenLetters", std::string("A\0B\tC\r\nD", 8), {"A B C  D"}},
      {"CrLfPairs",
       CrLfPairs(50),
       {std::string(79, ' '), std::string(21, ' ')}},
      {"EveryByteValue",
       ByteRange(0, 255),
       {std::string(32, ' ') + ByteRange(32, 78), ByteRange(79, 157),
        ByteRange(158, 236), ByteRange(237, 255)}}};
  for (const BlankingCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    MakeFile("bytes.bin", test_case.Source);
    const std::string size = std::to_string(test_case.Source.size());
    RunResult result =
        Run(Words("read last " + size + " bytes of bytes.bin"), "");
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output,
              Printed(Joined(PagerAnnouncement(), test_case.Shown,
                             BytesPrinted(size))));
    EXPECT_EQ(FileContent("bytes.bin"), test_case.Source);
  }
}

// ---------------------------------------------------------------------------
// Standard output that cannot take the output.

// Under wine, standard output on /dev/full or on a pipe without a reader makes
// WriteFile fail, and the launcher leaves it out altogether.
TEST_F(ConsoleTest, BrokenOutputEndsWithCodeOneAndLeavesFilesAlone) {
  struct Output {
    const char* Name;
    OutputKind Kind;
    const char* Path;
  };
  struct CommandCase {
    const char* Name;
    const char* Command;
    // What new.txt holds afterwards; nothing when it is never made.
    std::optional<std::string> NewFile;
  };
  const Output outputs[] = {{"Closed", OutputKind::kClosed, ""},
                            {"FullDevice", OutputKind::kPath, "/dev/full"},
                            {"ReaderGone", OutputKind::kBrokenPipe, ""}};
  // The help screen is written when the run ends, the pages of the large
  // part whenever the output buffer is full, and "Done." only after new.txt
  // has been written and closed.
  const CommandCase commands[] = {
      {"HelpScreen", "help", std::nullopt},
      {"LargePart", "read first 300 kb of big.txt", std::nullopt},
      {"WrittenFile", "write first 3 bytes of a.txt to new.txt", "abc"}};
  for (const Output& output : outputs) {
    for (const CommandCase& command : commands) {
      SCOPED_TRACE(std::string(output.Name) + command.Name);
      SetUp();
      MakeFile("big.txt", CountingText(300000));
      RunOptions options;
      options.Arguments = Words(command.Command);
      options.OutputKind = output.Kind;
      options.OutputPath = output.Path;
      RunResult result = Run(options);
      EXPECT_TRUE(EndedWithCode(result, 1));
      EXPECT_EQ(result.ErrorOutput, "");
      EXPECT_EQ(FileContent("new.txt"), command.NewFile);
      std::vector<std::string> names = {"a.txt", "big.txt", "old.txt",
                                        "text.txt"};
      if (command.NewFile) names.push_back("new.txt");
      std::sort(names.begin(), names.end());
      EXPECT_EQ(DirectoryNames(), names);
      EXPECT_EQ(FileContent("a.txt"), SourceText());
    }
  }
}

TEST_F(ConsoleTest, ReaderThatLeavesMidwayGetsTheStartOfTheOutput) {
  MakeFile("big.txt", CountingText(300000));
  const std::string expected = PagerOutput(CountingText(300000));
  // The output is far more than the reader takes and the pipe holds
  // together, so a later write of the program finds the reader gone.
  for (std::size_t taken : {std::size_t{1}, std::size_t{100000}}) {
    SCOPED_TRACE("bytes taken: " + std::to_string(taken));
    RunOptions options;
    options.Arguments = Words("read first 300 kb of big.txt");
    options.OutputKind = OutputKind::kBrokenPipe;
    options.OutputTaken = taken;
    RunResult result = Run(options);
    EXPECT_TRUE(EndedWithCode(result, 1));
    EXPECT_EQ(result.ErrorOutput, "");
    EXPECT_TRUE(SameBytes(result.Output, expected.substr(0, taken)));
  }
}

// ---------------------------------------------------------------------------
// Standard output whose every write stores nothing and reports no error, as
// a broken driver's may: repeating such a write would never end, so it is a
// failure of the console, with exit code 1.

TEST_F(ConsoleTest, AConsoleWriteThatStoresNothingIsAConsoleFailure) {
  if (std::string why = WhyNoPreload(); !why.empty()) GTEST_SKIP() << why;
  struct NothingStoredCase {
    const char* Name;
    std::vector<std::string> Arguments;
    std::string Input;
  };
  const NothingStoredCase cases[] = {
      {"Prompt", {}, "read first 3 bytes of a.txt\n"},
      {"Pager", Words("read first 3 bytes of a.txt"), ""},
      {"Question", Words("write first 3 bytes of a.txt to old.txt"), "yes\n"}};
  for (const NothingStoredCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    RunOptions options = Command(test_case.Arguments, test_case.Input);
    options.OutputKind = OutputKind::kPipe;
    options.Environment =
        Preloaded(PreloadLibrary("short_write"), {"SNIPWELL_E2E_WRITE_MOST=0"});
    RunResult result = Run(options);
    EXPECT_TRUE(EndedWithCode(result, 1));
    EXPECT_EQ(result.Output, "");
  }
}

// ---------------------------------------------------------------------------
// Standard input that fails while the program waits for a line.

// A run that a failure of its input ends while the program waits for a line:
// its arguments, what the program prints before the failure's line, and a
// working file with what it holds afterwards (nothing: it does not exist).
struct ConsoleFailureCase {
  const char* Name;
  std::vector<std::string> Arguments;
  std::string OutputBeforeFailure;
  const char* File;
  std::optional<std::string> Content;
};

// The runs that wait for a line that the program keeps: the prompt, the
// pager's first answer and the overwrite question.
std::vector<ConsoleFailureCase> WaitingAtEveryQuestion() {
  return {
      {"AtPrompt", {}, kPrompt, "a.txt", SourceText()},
      {"AtFirstPagerAnswer", Words("read first 3 bytes of a.txt"),
       Printed(PagerAnnouncement()), "a.txt", SourceText()},
      {"AtOverwriteQuestion", Words("write first 3 bytes of a.txt to old.txt"),
       Printed(OverwriteQuestion("old.txt")), "old.txt", OldText()}};
}

// The runs that wait for the final line, which the program skips without
// keeping it: after the help screen, a refused command and a written file.
std::vector<ConsoleFailureCase> WaitingAtTheFinalWait() {
  return {{"AtFinalWaitAfterHelpScreen",
           {"help"},
           kHelpScreen,
           "a.txt",
           SourceText()},
          {"AtFinalWaitAfterRefusal",
           {"reed"},
           Printed(UnknownCommand("reed")),
           "a.txt",
           SourceText()},
          {"AtFinalWaitAfterWrite",
           Words("write first 3 bytes of a.txt to new.txt"), Printed(Done()),
           "new.txt", "abc"}};
}

// How standard input fails: at the first read of a line, or with a line
// without end.
struct InputFailure {
  const char* Name;
  e2e::InputKind InputKind;
  // For kPath: what standard input is opened on; a relative name is that of
  // a folder that the test makes in the working directory.
  const char* InputPath;
  // The input is a line without end (/dev/zero), which fills all the address
  // space that the program may have: the program runs out of memory for it.
  // Only a limit of the address space shows that it ends as a console
  // failure; in a cgroup the kernel hands out such memory without a word and
  // takes it back by killing. The final wait skips its line without keeping
  // it, so a line without end is no failure there.
  bool EndlessLine;
};

// Closed, the first read of a line fails. The files that the program opens
// before then get descriptor 0; its answers must not come from them. Under
// wine the launcher gives the program a null standard input handle. A
// folder fails at the first read, under wine as well.
const InputFailure kInputFailures[] = {
    {"Closed", InputKind::kClosed, "", false},
    {"Folder", InputKind::kPath, "folder", false},
    {"EndlessLine", InputKind::kPath, "/dev/zero", true}};

class InputFailureTest : public ConsoleTest,
                         public ::testing::WithParamInterface<InputFailure> {};

TEST_P(InputFailureTest, PrintsWhatCameBeforeThenTheFailure) {
  const InputFailure& failure = GetParam();
  std::vector<ConsoleFailureCase> cases = WaitingAtEveryQuestion();
  std::vector<ResourceLimit> limits;
  if (failure.EndlessLine) {
    limits = AddressSpaceLimit();
    if (!StartsUnder(limits)) GTEST_SKIP() << kNoAddressSpace;
  } else {
    for (const ConsoleFailureCase& final_wait : WaitingAtTheFinalWait()) {
      cases.push_back(final_wait);
    }
  }
  for (const ConsoleFailureCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    RunOptions options;
    options.Arguments = test_case.Arguments;
    options.InputKind = failure.InputKind;
    options.InputPath = failure.InputPath;
    if (failure.InputKind == InputKind::kPath && failure.InputPath[0] != '/') {
      ASSERT_EQ(mkdir(PathOf(failure.InputPath).c_str(), 0755), 0);
      options.InputPath = PathOf(failure.InputPath);
    }
    options.Limits = limits;
    RunResult result = Run(options);
    EXPECT_TRUE(EndedWithCode(result, 1));
    EXPECT_EQ(result.ErrorOutput, "");
    if (failure.EndlessLine) {
      EXPECT_EQ(result.Output, test_case.OutputBeforeFailure +
                                   Printed(OutOfMemoryForCommand()));
    } else {
      EXPECT_TRUE(FailureLineAfter(result.Output, test_case.OutputBeforeFailure,
                                   kReadingInputFailed));
    }
    EXPECT_EQ(FileContent(test_case.File), test_case.Content);
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, InputFailureTest,
                         ::testing::ValuesIn(kInputFailures), CaseName());

// ---------------------------------------------------------------------------
// Dialogs with input that ends early, is huge, or holds unusual bytes.

// A run, the whole of its output, and a file with what it holds afterwards
// (nothing: the file does not exist).
struct DialogCase {
  const char* Name;
  std::vector<std::string> Arguments;
  std::string Input;
  e2e::InputKind InputKind;
  std::string Expected;
  const char* File;
  std::optional<std::string> Content;
};

class DialogTest : public ConsoleTest {
 protected:
  // Runs the program with the case's arguments and input, and checks that
  // it ended normally, printed exactly what was expected and left the file
  // as expected.
  void ExpectRun(const DialogCase& test_case) {
    RunOptions options;
    options.Arguments = test_case.Arguments;
    options.Input = test_case.Input;
    options.InputKind = test_case.InputKind;
    RunResult result = Run(options);
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_TRUE(SameBytes(result.Output, test_case.Expected));
    EXPECT_EQ(FileContent(test_case.File), test_case.Content);
  }

  void ExpectRuns(const std::vector<DialogCase>& cases) {
    for (const DialogCase& test_case : cases) {
      SCOPED_TRACE(test_case.Name);
      SetUp();
      ExpectRun(test_case);
    }
  }
};

std::string TextPart(std::size_t size) {
  return CountingText(kTextSize).substr(0, size);
}

std::vector<std::string> ReadOfText() {
  return Words("read first 5000 bytes of text.txt");
}

std::vector<std::string> WriteOverOld() {
  return Words("write first 3 bytes of a.txt to old.txt");
}

std::string NotOverwrittenOutput() {
  return Printed(
      Joined(OverwriteQuestion("old.txt"), NotOverwritten("old.txt")));
}

std::string OverwrittenOutput() {
  return Printed(Joined(OverwriteQuestion("old.txt"), Done()));
}

// Once input has ended every answer is empty: the pages follow one another
// and the overwrite question is declined. The input comes through a pipe
// that the runner closes after the bytes given.
TEST_F(DialogTest, EveryAnswerIsEmptyAfterTheEndOfInput) {
  ExpectRuns(
      {{"PagerAfterFirstPage", ReadOfText(), "\n\n", InputKind::kPipe,
        PagerOutput(TextPart(5000)), "text.txt", CountingText(kTextSize)},
       {"PagerInsideAnAnswer", ReadOfText(), "\nabo", InputKind::kPipe,
        PagerOutput(TextPart(5000)), "text.txt", CountingText(kTextSize)},
       {"PagerAbortWithoutLineEnd", ReadOfText(), "\nabort", InputKind::kPipe,
        Printed(Joined(PagerAnnouncement(), ScreenLines(TextPart(1896)),
                       AbortedByUser(), BytesPrinted(1896))),
        "text.txt", CountingText(kTextSize)},
       {"OverwriteAfterTypedCommand",
        {},
        "write first 3 bytes of a.txt to old.txt\n",
        InputKind::kPipe,
        kPrompt + NotOverwrittenOutput(),
        "old.txt",
        OldText()},
       {"OverwriteAfterCommandWithoutLineEnd",
        {},
        "write first 3 bytes of a.txt to old.txt",
        InputKind::kPipe,
        kPrompt + NotOverwrittenOutput(),
        "old.txt",
        OldText()}});
}

// A word of eight megabytes, without spaces or control bytes.
std::string HugeWord() { return CountingText(8000000); }

std::string HugeRun(char byte) { return std::string(8000000, byte); }

// Like DialogCase, but the input and the output of megabytes are made only
// when the case runs.
struct LongLineCase {
  const char* Name;
  std::vector<std::string> Arguments;
  std::string (*Input)();
  e2e::InputKind InputKind;
  std::string (*Expected)();
  const char* File;
  std::optional<std::string> Content;
};

// Each case moves megabytes through the console, which takes a second under
// an emulator, so each is a test of its own.
class LongLineTest : public DialogTest,
                     public ::testing::WithParamInterface<LongLineCase> {};

TEST_P(LongLineTest, EndsNormallyWithExactOutput) {
  const LongLineCase& test_case = GetParam();
  ExpectRun({test_case.Name, test_case.Arguments, test_case.Input(),
             test_case.InputKind, test_case.Expected(), test_case.File,
             test_case.Content});
}
// Lines have no length limit, neither commands nor answers.
INSTANTIATE_TEST_SUITE_P(
    Typed, LongLineTest,
    ::testing::Values(
        LongLineCase{
            "WordFromFile",
            {},
            [] { return HugeWord() + "\n"; },
            InputKind::kFile,
            [] { return kPrompt + Printed(UnknownCommand(HugeWord())); },
            "a.txt",
            SourceText()},
        LongLineCase{
            "WordThroughPipeWithoutLineEnd",
            {},
            [] { return HugeWord(); },
            InputKind::kPipe,
            [] { return kPrompt + Printed(UnknownCommand(HugeWord())); },
            "a.txt",
            SourceText()},
        LongLineCase{
            "SourceName",
            {},
            [] { return "read first 3 bytes of " + HugeWord() + "\n"; },
            InputKind::kFile,
            [] { return kPrompt + Printed(MissingSource(HugeWord())); },
            "a.txt",
            SourceText()},
        LongLineCase{"YesAmidSpaces", WriteOverOld(),
                     [] { return HugeRun(' ') + "yes" + HugeRun(' ') + "\n"; },
                     InputKind::kPipe, OverwrittenOutput, "old.txt", "abc"},
        LongLineCase{"YesFollowedByLetters", WriteOverOld(),
                     [] { return "yes" + HugeRun('s') + "\n"; },
                     InputKind::kFile, NotOverwrittenOutput, "old.txt",
                     OldText()},
        LongLineCase{"AbortAfterQuotes", ReadOfText(),
                     [] { return HugeRun('"') + "abort\n"; }, InputKind::kFile,
                     [] {
                       return Printed(
                           Joined(PagerAnnouncement(), AbortedBeforeStart()));
                     },
                     "text.txt", CountingText(kTextSize)}),
    CaseName());

using std::string_literals::operator""s;

// Bytes 0 and 128 to 255 are kept as they are, in commands and in answers:
// an answer is a keyword only when it is the keyword, whatever follows a NUL
// and whatever the high bit would make of a byte.
TEST_F(DialogTest, KeepsUnusualBytesAsTheyAre) {
  ExpectRuns(
      {{"NulInVerb",
        {},
        "read\0 first 3 bytes of a.txt\n"s,
        InputKind::kFile,
        kPrompt + Printed(UnknownCommand("read\0"s)),
        "a.txt",
        SourceText()},
       {"NulAlone",
        {},
        "\0\n"s,
        InputKind::kFile,
        kPrompt + Printed(UnknownCommand("\0"s)),
        "a.txt",
        SourceText()},
       {"NulAfterOf",
        {},
        "read first 3 bytes of\0 a.txt\n"s,
        InputKind::kFile,
        kPrompt + Printed(BadCommand()),
        "a.txt",
        SourceText()},
       {"NulInOutputName",
        {},
        "write first 3 bytes of a.txt to new\0.txt\n"s,
        InputKind::kFile,
        kPrompt + Printed(WriteFailure("new\0.txt"s)),
        "new",
        std::nullopt},
       {"YesBeforeNul", WriteOverOld(), "yes\0\n"s, InputKind::kFile,
        NotOverwrittenOutput(), "old.txt", OldText()},
       {"NulBeforeYes", WriteOverOld(), "\0yes\n"s, InputKind::kFile,
        NotOverwrittenOutput(), "old.txt", OldText()},
       {"YesBeforeNoBreakSpace", WriteOverOld(), "yes\xa0\n", InputKind::kFile,
        NotOverwrittenOutput(), "old.txt", OldText()},
       // "YES" and "ABORT" with the high bit set in every byte.
       {"YesWithHighBits", WriteOverOld(), "\xd9\xc5\xd3\n", InputKind::kFile,
        NotOverwrittenOutput(), "old.txt", OldText()},
       {"AbortBeforeNul", ReadOfText(), "abort\0\n"s, InputKind::kFile,
        PagerOutput(TextPart(5000)), "text.txt", CountingText(kTextSize)},
       {"AbortWithHighBits", ReadOfText(), "\xc1\xc2\xcf\xd2\xd4\n",
        InputKind::kFile, PagerOutput(TextPart(5000)), "text.txt",
        CountingText(kTextSize)}});
}

// ---------------------------------------------------------------------------
// Short writes and interrupted reads, as pipes and signals give them.

// Every write of the program stores three bytes at most. After each one it
// must go on from where the write stopped, on the console and into a file
// alike: every byte arrives once and in order. The console's output is a
// file of the runner here, so it goes out in large blocks, and so does the
// part written to old.txt.
TEST_F(ConsoleTest, ShortWritesStillDeliverEveryByte) {
  if (std::string why = WhyNoPreload(); !why.empty()) GTEST_SKIP() << why;
  RunOptions shown;
  shown.Input = "read first 5000 bytes of text.txt\n";
  shown.Environment = Preloaded(PreloadLibrary("short_write"), {});
  RunResult result = Run(shown);
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_TRUE(SameBytes(result.Output, kPrompt + PagerOutput(TextPart(5000))));

  RunOptions written = shown;
  written.Input = "write first 6000 bytes of text.txt to old.txt\nyes\n";
  result = Run(written);
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.Output, kPrompt + OverwrittenOutput());
  std::optional<std::string> content = FileContent("old.txt");
  ASSERT_TRUE(content.has_value());
  EXPECT_TRUE(SameBytes(*content, CountingText(kTextSize)));

  // A new output is copied to inside the kernel, whose calls are cut short
  // as well.
  RunOptions copied = shown;
  copied.Input = "write last 6000 bytes of text.txt to new.txt\n\n";
  result = Run(copied);
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.Output, kPrompt + Printed(Done()));
  content = FileContent("new.txt");
  ASSERT_TRUE(content.has_value());
  EXPECT_TRUE(SameBytes(*content, CountingText(kTextSize)));
}

// The first read of standard input, and every other one after it, is
// interrupted by a signal before it takes a byte. That is no failure of the
// console: the program reads again, and the dialog goes on as without the
// signals, through the question and the final wait.
TEST_F(ConsoleTest, InterruptedReadsOfTheInputAreReadAgain) {
  if (std::string why = WhyNoPreload(); !why.empty()) GTEST_SKIP() << why;
  for (InputKind input_kind : {InputKind::kFile, InputKind::kPipe}) {
    SCOPED_TRACE(input_kind == InputKind::kFile ? "file" : "pipe");
    SetUp();
    RunOptions options;
    options.Input = "write first 3 bytes of a.txt to old.txt\nyes\n";
    options.InputKind = input_kind;
    options.Environment = Preloaded(PreloadLibrary("interrupted_read"), {});
    RunResult result = Run(options);
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output, kPrompt + OverwrittenOutput());
    EXPECT_EQ(FileContent("old.txt"), "abc");
  }
}

// ---------------------------------------------------------------------------
// Standard input and output handed over in non-blocking mode: the program
// waits for them as for any other.

TEST_F(ConsoleTest, WaitsForALineThatComesLateOnNonBlockingInput) {
  RunOptions options;
  options.Input = "read first 3 bytes of a.txt\n\n\n";
  options.InputKind = InputKind::kPipe;
  options.InputDelay = milliseconds(300);
  options.NonblockingPipes = true;
  options.TimeLimit = kHangLimit;
  RunResult result = Run(options);
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.Output, kPrompt + PagerOutput("abc"));
}

TEST_F(ConsoleTest, WaitsForRoomOnNonBlockingOutput) {
  MakeFile("big.txt", CountingText(300000));
  RunOptions options = Command("read first 300 kb of big.txt", "");
  options.OutputKind = OutputKind::kPipe;
  options.NonblockingPipes = true;
  RunResult result = Run(options);
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_TRUE(SameBytes(result.Output, PagerOutput(CountingText(300000))));
}

}  // namespace
}  // namespace e2e
