// End-to-end tests of the console streams: standard output closed, full, a
// pipe whose reader has gone or that takes only a few bytes at a time, or in
// non-blocking mode; standard input closed, ending in the middle of a dialog,
// interrupted by signals, late, or in non-blocking mode; and lines of
// megabytes and the bytes 0 and 128 to 255 in what is typed. Every test shows
// the exit code, what was printed and what became of the files.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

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
// Standard input closed: the first read of a line fails. The files that the
// program opens before then get descriptor 0; its answers must not come from
// them. Under wine the launcher gives the program a null standard input
// handle.

TEST_F(ConsoleTest, ClosedInputPrintsWhatCameBeforeThenTheFailure) {
  std::vector<ConsoleFailureCase> cases = WaitingAtEveryQuestion();
  cases.push_back(
      {"AfterHelpScreen", {"help"}, kHelpScreen, "a.txt", SourceText()});
  cases.push_back({"AtFinalWaitAfterWrite",
                   Words("write first 3 bytes of a.txt to new.txt"),
                   Printed(Done()), "new.txt", "abc"});
  for (const ConsoleFailureCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    RunOptions options;
    options.Arguments = test_case.Arguments;
    options.InputKind = InputKind::kClosed;
    RunResult result = Run(options);
    EXPECT_TRUE(EndedWithCode(result, 1));
    EXPECT_EQ(result.ErrorOutput, "");
    EXPECT_TRUE(FailureLineAfter(result.Output, test_case.OutputBeforeFailure,
                                 kReadingInputFailed));
    EXPECT_EQ(FileContent(test_case.File), test_case.Content);
  }
}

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
  shown.Environment = {"LD_PRELOAD=" + ShortWriteLibrary(), SanitizerOptions()};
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
    options.Environment = {"LD_PRELOAD=" + InterruptedReadLibrary(),
                           SanitizerOptions()};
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
