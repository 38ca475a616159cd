// End-to-end tests of the program under faults: standard output closed, full
// or a pipe whose reader has gone; standard input closed, or ending in the
// middle of a dialog; lines of megabytes and the bytes 0 and 128 to 255 in
// what is typed; sources that are FIFOs or devices, or that vanish between
// the test that they exist and the open; and a limit on the file size of the
// process (the limits on memory are in memory_e2e_test.cc). Every test shows
// the exit code, what was printed and what became of the files.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "program_test.h"

namespace e2e {
namespace {

using e2e::operator<<;

// The files that every test finds in its working directory.
const char kSource[] = "abcdefghijklmnopqrst";
const char kOldContent[] = "old content";
// text.txt: a text without control bytes, longer than the parts taken of it.
const std::size_t kTextSize = 6000;

const char kAbortedByUser[] = "Printing on screen aborted by user.";
const char kAbortedBeforeStart[] =
    "Printing on screen aborted even before it started.";

// Holds when the output is `before` and then exactly one line that reports
// a console failure.
::testing::AssertionResult FailureLineAfter(const std::string& output,
                                            const std::string& before) {
  if (output.compare(0, before.size(), before) != 0) {
    return ::testing::AssertionFailure()
           << "the output does not begin as expected: "
           << SameBytes(output.substr(0, before.size()), before).message();
  }
  const std::string rest = output.substr(before.size());
  if (rest.rfind("Console failure: ", 0) != 0 ||
      rest.find("\r\n") != rest.size() - 2) {
    return ::testing::AssertionFailure()
           << "not one line of a console failure: \"" << rest << "\"";
  }
  return ::testing::AssertionSuccess();
}

// Gives every test a.txt, old.txt and text.txt.
class FaultTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    MakeFile("a.txt", kSource);
    MakeFile("old.txt", kOldContent);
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
TEST_F(FaultTest, BrokenOutputEndsWithCodeOneAndLeavesFilesAlone) {
  struct Output {
    const char* name;
    OutputKind kind;
    const char* path;
  };
  struct Command {
    const char* name;
    const char* command;
    // What new.txt holds afterwards; nothing when it is never made.
    std::optional<std::string> new_file;
  };
  const Output outputs[] = {{"Closed", OutputKind::kClosed, ""},
                            {"FullDevice", OutputKind::kPath, "/dev/full"},
                            {"ReaderGone", OutputKind::kBrokenPipe, ""}};
  // The help screen is written when the run ends, the pages of the large
  // part whenever the output buffer is full, and "Done." only after new.txt
  // has been written and closed.
  const Command commands[] = {
      {"HelpScreen", "help", std::nullopt},
      {"LargePart", "read first 300 kb of big.txt", std::nullopt},
      {"WrittenFile", "write first 3 bytes of a.txt to new.txt", "abc"}};
  for (const Output& output : outputs) {
    for (const Command& command : commands) {
      SCOPED_TRACE(std::string(output.name) + command.name);
      SetUp();
      MakeFile("big.txt", CountingText(300000));
      RunOptions options;
      options.arguments = Words(command.command);
      options.output_kind = output.kind;
      options.output_path = output.path;
      RunResult result = Run(options);
      EXPECT_TRUE(EndedWithCode(result, 1));
      EXPECT_EQ(result.error_output, "");
      EXPECT_EQ(FileContent("new.txt"), command.new_file);
      std::vector<std::string> names = {"a.txt", "big.txt", "old.txt",
                                        "text.txt"};
      if (command.new_file) names.push_back("new.txt");
      std::sort(names.begin(), names.end());
      EXPECT_EQ(DirectoryNames(), names);
      EXPECT_EQ(FileContent("a.txt"), kSource);
    }
  }
}

TEST_F(FaultTest, ReaderThatLeavesMidwayGetsTheStartOfTheOutput) {
  MakeFile("big.txt", CountingText(300000));
  const std::string expected = PagerOutput(CountingText(300000));
  // The output is far more than the reader takes and the pipe holds
  // together, so a later write of the program finds the reader gone.
  for (std::size_t taken : {std::size_t{1}, std::size_t{100000}}) {
    SCOPED_TRACE("bytes taken: " + std::to_string(taken));
    RunOptions options;
    options.arguments = Words("read first 300 kb of big.txt");
    options.output_kind = OutputKind::kBrokenPipe;
    options.output_taken = taken;
    RunResult result = Run(options);
    EXPECT_TRUE(EndedWithCode(result, 1));
    EXPECT_EQ(result.error_output, "");
    EXPECT_TRUE(SameBytes(result.output, expected.substr(0, taken)));
  }
}

// ---------------------------------------------------------------------------
// Standard input closed: the first read of a line fails. The files that the
// program opens before then get descriptor 0; its answers must not come from
// them. Under wine the launcher gives the program a null standard input
// handle.

TEST_F(FaultTest, ClosedInputPrintsWhatCameBeforeThenTheFailure) {
  struct ClosedInputCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string output_before_failure;
    // A file and what it holds afterwards; nothing when it does not exist.
    const char* file;
    std::optional<std::string> content;
  };
  const ClosedInputCase cases[] = {
      {"AtPrompt", {}, Prompt(), "a.txt", kSource},
      {"AfterHelpScreen", {"help"}, HelpScreen(), "a.txt", kSource},
      {"AtFirstPagerAnswer", Words("read first 3 bytes of a.txt"),
       ConsoleLines(PagerOpeningLines()), "a.txt", kSource},
      {"AtOverwriteQuestion", Words("write first 3 bytes of a.txt to old.txt"),
       ConsoleLines(OverwriteQuestion("old.txt")), "old.txt", kOldContent},
      {"AtFinalWaitAfterWrite",
       Words("write first 3 bytes of a.txt to new.txt"),
       ConsoleLines({"Done."}), "new.txt", "abc"}};
  for (const ClosedInputCase& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    SetUp();
    RunOptions options;
    options.arguments = test_case.arguments;
    options.input_kind = InputKind::kClosed;
    RunResult result = Run(options);
    EXPECT_TRUE(EndedWithCode(result, 1));
    EXPECT_EQ(result.error_output, "");
    EXPECT_TRUE(
        FailureLineAfter(result.output, test_case.output_before_failure));
    EXPECT_EQ(FileContent(test_case.file), test_case.content);
  }
}

// ---------------------------------------------------------------------------
// Dialogs with input that ends early, is huge, or holds unusual bytes.

// A run, the whole of its output, and a file with what it holds afterwards
// (nothing: the file does not exist).
struct DialogCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string input;
  InputKind input_kind;
  std::string expected;
  const char* file;
  std::optional<std::string> content;
};

class DialogTest : public FaultTest {
 protected:
  // Runs the program with the case's arguments and input, and checks that
  // it ended normally, printed exactly what was expected and left the file
  // as expected.
  void ExpectRun(const DialogCase& test_case) {
    RunOptions options;
    options.arguments = test_case.arguments;
    options.input = test_case.input;
    options.input_kind = test_case.input_kind;
    RunResult result = Run(options);
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_TRUE(SameBytes(result.output, test_case.expected));
    EXPECT_EQ(FileContent(test_case.file), test_case.content);
  }

  void ExpectRuns(const std::vector<DialogCase>& cases) {
    for (const DialogCase& test_case : cases) {
      SCOPED_TRACE(test_case.name);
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
  return ConsoleLines(
      Joined(OverwriteQuestion("old.txt"), {NotOverwritten("old.txt")}));
}

std::string OverwrittenOutput() {
  return ConsoleLines(Joined(OverwriteQuestion("old.txt"), {"Done."}));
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
        ConsoleLines(
            Joined(Joined(PagerOpeningLines(), ScreenLines(TextPart(1896))),
                   {kAbortedByUser, "1896 Bytes printed."})),
        "text.txt", CountingText(kTextSize)},
       {"OverwriteAfterTypedCommand",
        {},
        "write first 3 bytes of a.txt to old.txt\n",
        InputKind::kPipe,
        Prompt() + NotOverwrittenOutput(),
        "old.txt",
        kOldContent},
       {"OverwriteAfterCommandWithoutLineEnd",
        {},
        "write first 3 bytes of a.txt to old.txt",
        InputKind::kPipe,
        Prompt() + NotOverwrittenOutput(),
        "old.txt",
        kOldContent}});
}

// A word of eight megabytes, without spaces or control bytes.
std::string HugeWord() { return CountingText(8000000); }

std::string HugeRun(char byte) { return std::string(8000000, byte); }

// Like DialogCase, but the input and the output of megabytes are made only
// when the case runs.
struct LongLineCase {
  const char* name;
  std::vector<std::string> arguments;
  std::string (*input)();
  InputKind input_kind;
  std::string (*expected)();
  const char* file;
  std::optional<std::string> content;
};

// Each case moves megabytes through the console, which takes a second under
// an emulator, so each is a test of its own.
class LongLineTest : public DialogTest,
                     public ::testing::WithParamInterface<LongLineCase> {};

TEST_P(LongLineTest, EndsNormallyWithExactOutput) {
  const LongLineCase& test_case = GetParam();
  ExpectRun({test_case.name, test_case.arguments, test_case.input(),
             test_case.input_kind, test_case.expected(), test_case.file,
             test_case.content});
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
            [] { return Prompt() + ConsoleLines(UnknownCommand(HugeWord())); },
            "a.txt",
            kSource},
        LongLineCase{
            "WordThroughPipeWithoutLineEnd",
            {},
            [] { return HugeWord(); },
            InputKind::kPipe,
            [] { return Prompt() + ConsoleLines(UnknownCommand(HugeWord())); },
            "a.txt",
            kSource},
        LongLineCase{
            "SourceName",
            {},
            [] { return "read first 3 bytes of " + HugeWord() + "\n"; },
            InputKind::kFile,
            [] { return Prompt() + ConsoleLines(MissingSource(HugeWord())); },
            "a.txt",
            kSource},
        LongLineCase{"YesAmidSpaces", WriteOverOld(),
                     [] { return HugeRun(' ') + "yes" + HugeRun(' ') + "\n"; },
                     InputKind::kPipe, OverwrittenOutput, "old.txt", "abc"},
        LongLineCase{"YesFollowedByLetters", WriteOverOld(),
                     [] { return "yes" + HugeRun('s') + "\n"; },
                     InputKind::kFile, NotOverwrittenOutput, "old.txt",
                     kOldContent},
        LongLineCase{"AbortAfterQuotes", ReadOfText(),
                     [] { return HugeRun('"') + "abort\n"; }, InputKind::kFile,
                     [] {
                       return ConsoleLines(
                           Joined(PagerOpeningLines(), {kAbortedBeforeStart}));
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
        Prompt() + ConsoleLines(UnknownCommand("read\0"s)),
        "a.txt",
        kSource},
       {"NulAlone",
        {},
        "\0\n"s,
        InputKind::kFile,
        Prompt() + ConsoleLines(UnknownCommand("\0"s)),
        "a.txt",
        kSource},
       {"NulAfterOf",
        {},
        "read first 3 bytes of\0 a.txt\n"s,
        InputKind::kFile,
        Prompt() + ConsoleLines(BadCommand()),
        "a.txt",
        kSource},
       {"NulInOutputName",
        {},
        "write first 3 bytes of a.txt to new\0.txt\n"s,
        InputKind::kFile,
        Prompt() + ConsoleLines({WriteFailure("new\0.txt"s)}),
        "new",
        std::nullopt},
       {"YesBeforeNul", WriteOverOld(), "yes\0\n"s, InputKind::kFile,
        NotOverwrittenOutput(), "old.txt", kOldContent},
       {"NulBeforeYes", WriteOverOld(), "\0yes\n"s, InputKind::kFile,
        NotOverwrittenOutput(), "old.txt", kOldContent},
       {"YesBeforeNoBreakSpace", WriteOverOld(), "yes\xa0\n", InputKind::kFile,
        NotOverwrittenOutput(), "old.txt", kOldContent},
       // "YES" and "ABORT" with the high bit set in every byte.
       {"YesWithHighBits", WriteOverOld(), "\xd9\xc5\xd3\n", InputKind::kFile,
        NotOverwrittenOutput(), "old.txt", kOldContent},
       {"AbortBeforeNul", ReadOfText(), "abort\0\n"s, InputKind::kFile,
        PagerOutput(TextPart(5000)), "text.txt", CountingText(kTextSize)},
       {"AbortWithHighBits", ReadOfText(), "\xc1\xc2\xcf\xd2\xd4\n",
        InputKind::kFile, PagerOutput(TextPart(5000)), "text.txt",
        CountingText(kTextSize)}});
}

std::string HighBytes() {
  std::string bytes;
  for (int value = 128; value <= 255; ++value) {
    bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

// A file name made of bytes above 127, which Linux keeps as they are.
TEST_F(FaultTest, NamesAFileOfHighBytesByteForByte) {
  if (IsWindowsProgram()) {
    GTEST_SKIP() << "a Windows name is in the ANSI code page, and wine "
                    "stores it on Linux as UTF-8: not the bytes of the test";
  }
  struct HighByteNameCase {
    const char* name;
    std::string file_name;
  };
  const HighByteNameCase cases[] = {{"Latin1", "caf\xe9.txt"},
                                    {"Utf8", "\xc3\xa9t\xc3\xa9.txt"},
                                    {"EveryHighByte", HighBytes()}};
  for (const HighByteNameCase& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    SetUp();
    const std::string& file_name = test_case.file_name;
    MakeFile(file_name, kSource);
    RunResult shown = Run({}, "read first 5 bytes of " + file_name + "\n");
    EXPECT_TRUE(EndedNormally(shown));
    EXPECT_EQ(shown.output, Prompt() + PagerOutput("abcde"));
    RunResult written = Run(
        {"write", "last", "5", "bytes", "of", file_name, "to", "out.bin"}, "");
    EXPECT_TRUE(EndedNormally(written));
    EXPECT_EQ(written.output, ConsoleLines({"Done."}));
    EXPECT_EQ(FileContent("out.bin"), "pqrst");
  }
}

// ---------------------------------------------------------------------------
// Sources that are no regular files.

// A source that is a device, or the FIFO "fifo". `fifo_bytes` says what the
// test does with the FIFO: nullptr leaves it without a writer; otherwise the
// test holds it open for writing, with these bytes waiting in it. A FIFO is
// a stream that others share, so the program refuses it at the open and
// leaves its bytes where they are; a device is read like a file.
struct FifoOrDeviceSourceCase {
  const char* name;
  const char* fifo_bytes;
  std::string command;
  Lines expected;
  // What out.bin holds afterwards; nothing when it is not made.
  std::optional<std::string> written;
};

class FifoOrDeviceSourceTest : public FaultTest {
 protected:
  void TearDown() override { CloseWriter(); }

  void CloseWriter() {
    if (writer_ >= 0) close(writer_);
    writer_ = -1;
  }

  // Makes the FIFO and, when asked, holds it open with the bytes in it.
  void MakeFifo(const char* bytes) {
    CloseWriter();
    ASSERT_EQ(mkfifo(PathOf("fifo").c_str(), 0644), 0);
    if (bytes == nullptr) return;
    // Opened for reading as well, the open does not wait for a reader and
    // the bytes stay in the FIFO.
    writer_ = open(PathOf("fifo").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer_, 0);
    std::size_t size = std::string(bytes).size();
    ASSERT_EQ(write(writer_, bytes, size), static_cast<ssize_t>(size));
  }

  // The bytes still waiting in the FIFO, taken out without waiting.
  std::string WaitingBytes() {
    if (writer_ < 0 || fcntl(writer_, F_SETFL, O_NONBLOCK) != 0) return "";
    char bytes[100];
    ssize_t count = read(writer_, bytes, sizeof bytes);
    return std::string(bytes, count > 0 ? static_cast<std::size_t>(count) : 0);
  }

  void ExpectRuns(const std::vector<FifoOrDeviceSourceCase>& cases) {
    for (const FifoOrDeviceSourceCase& test_case : cases) {
      SCOPED_TRACE(test_case.name);
      SetUp();
      MakeFifo(test_case.fifo_bytes);
      RunOptions options;
      options.arguments = Words(test_case.command);
      // A program that waits for data never comes back by itself.
      options.time_limit = std::chrono::milliseconds(10000);
      RunResult result = Run(options);
      EXPECT_TRUE(EndedNormally(result));
      EXPECT_EQ(result.output, ConsoleLines(test_case.expected));
      EXPECT_EQ(FileContent("out.bin"), test_case.written);
      if (test_case.fifo_bytes != nullptr) {
        EXPECT_EQ(WaitingBytes(), test_case.fifo_bytes);
      }
    }
  }

 private:
  int writer_ = -1;
};

Lines ShownPart(const std::string& part) {
  return Joined(Joined(PagerOpeningLines(), {part}),
                {std::to_string(part.size()) + " Bytes printed."});
}

TEST_F(FifoOrDeviceSourceTest, RefusesFifosWithoutWaiting) {
  ExpectRuns({{"FifoWithoutWriter",
               nullptr,
               "read first 3 bytes of fifo",
               {OpenFailure("fifo")},
               std::nullopt},
              {"FifoWithSilentWriter",
               "",
               "write first 3 bytes of fifo to out.bin",
               {OpenFailure("fifo")},
               std::nullopt},
              {"FifoWithBytesWaiting",
               "abc",
               "read first 3 bytes of fifo",
               {OpenFailure("fifo")},
               std::nullopt},
              {"FifoWithTooFewBytes",
               "abc",
               "read first 10 bytes of fifo",
               {OpenFailure("fifo")},
               std::nullopt},
              {"FifoIntoFile",
               "abc",
               "write last 3 bytes of fifo to out.bin",
               {OpenFailure("fifo")},
               std::nullopt}});
}

TEST_F(FifoOrDeviceSourceTest, ReadsDevicesAsFiles) {
  ExpectRuns(
      {{"ZeroDeviceShown", nullptr, "read first 10 bytes of /dev/zero",
        ShownPart(std::string(10, ' ')), std::nullopt},
       {"ZeroDeviceIntoFile",
        nullptr,
        "write first 10 bytes of /dev/zero to out.bin",
        {"Done."},
        std::string(10, '\0')},
       {"NullDeviceHasNoByte", nullptr,
        "write first 1 bytes of /dev/null to out.bin", ReadFailure(),
        std::nullopt},
       {"NullDeviceEmptyPart", nullptr, "read first 0 bytes of /dev/null",
        Joined(PagerOpeningLines(), {"0 Bytes printed."}), std::nullopt}});
}

TEST_F(FifoOrDeviceSourceTest, ReadsTheLastBytesOfTheZeroDevice) {
  if (IsWindowsProgram()) {
    GTEST_SKIP() << "wine difference: wine takes the size of a Linux device "
                    "for 0 and refuses a move before its start, which Linux "
                    "allows on /dev/zero";
  }
  ExpectRuns(
      {{"ZeroDeviceFromEndShown", nullptr, "read last 10 bytes of /dev/zero",
        ShownPart(std::string(10, ' ')), std::nullopt}});
}

// A file that vanishes between the test that it exists and the open. The
// preloaded library removes `removed` just before the program opens it.
TEST_F(FaultTest, RemovedSourceIsTheOpenFailure) {
  if (IsWindowsProgram()) {
    GTEST_SKIP() << "wine opens files in its server process, which the "
                    "preloaded library does not reach";
  }
  struct RemovedSourceCase {
    const char* name;
    std::string command;
    const char* removed;
    Lines expected;
    // What a.txt holds afterwards; nothing when it was removed.
    std::optional<std::string> source;
  };
  const RemovedSourceCase cases[] = {
      {"Read",
       "read first 3 bytes of a.txt",
       "a.txt",
       {OpenFailure("a.txt")},
       std::nullopt},
      {"Write",
       "write first 3 bytes of a.txt to new.txt",
       "a.txt",
       {OpenFailure("a.txt")},
       std::nullopt},
      // With another name the library changes nothing.
      {"OtherFileRemoved", "read first 3 bytes of a.txt", "other.txt",
       ShownPart("abc"), kSource}};
  for (const RemovedSourceCase& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    SetUp();
    RunOptions options;
    options.arguments = Words(test_case.command);
    options.environment = {
        "LD_PRELOAD=" + RemoveLibrary(),
        std::string("SNIPWELL_E2E_REMOVE_BEFORE_OPEN=") + test_case.removed,
        SanitizerOptions()};
    RunResult result = Run(options);
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.output, ConsoleLines(test_case.expected));
    EXPECT_EQ(FileContent("a.txt"), test_case.source);
    EXPECT_FALSE(FileContent("new.txt").has_value());
  }
}

// ---------------------------------------------------------------------------
// Short writes and interrupted reads, as pipes and signals give them.

// Every write of the program stores three bytes at most. After each one it
// must go on from where the write stopped, on the console and into a file
// alike: every byte arrives once and in order. The console's output is a
// file of the runner here, so it goes out in large blocks, and so does the
// part written to old.txt.
TEST_F(FaultTest, ShortWritesStillDeliverEveryByte) {
  if (IsWindowsProgram()) GTEST_SKIP() << PreloadUnderWine();
  RunOptions shown;
  shown.input = "read first 5000 bytes of text.txt\n";
  shown.environment = {"LD_PRELOAD=" + ShortWriteLibrary(), SanitizerOptions()};
  RunResult result = Run(shown);
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_TRUE(SameBytes(result.output, Prompt() + PagerOutput(TextPart(5000))));

  RunOptions written = shown;
  written.input = "write first 6000 bytes of text.txt to old.txt\nyes\n";
  result = Run(written);
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.output, Prompt() + OverwrittenOutput());
  std::optional<std::string> content = FileContent("old.txt");
  ASSERT_TRUE(content.has_value());
  EXPECT_TRUE(SameBytes(*content, CountingText(kTextSize)));
}

// The first read of standard input, and every other one after it, is
// interrupted by a signal before it takes a byte. That is no failure of the
// console: the program reads again, and the dialog goes on as without the
// signals, through the question and the final wait.
TEST_F(FaultTest, InterruptedReadsOfTheInputAreReadAgain) {
  if (IsWindowsProgram()) GTEST_SKIP() << PreloadUnderWine();
  for (InputKind input_kind : {InputKind::kFile, InputKind::kPipe}) {
    SCOPED_TRACE(input_kind == InputKind::kFile ? "file" : "pipe");
    SetUp();
    RunOptions options;
    options.input = "write first 3 bytes of a.txt to old.txt\nyes\n";
    options.input_kind = input_kind;
    options.environment = {"LD_PRELOAD=" + InterruptedReadLibrary(),
                           SanitizerOptions()};
    RunResult result = Run(options);
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.output, Prompt() + OverwrittenOutput());
    EXPECT_EQ(FileContent("old.txt"), "abc");
  }
}

// ---------------------------------------------------------------------------
// A limit on the file size of the process.

constexpr std::uint64_t kMegabyte = 1000000;
constexpr std::uint64_t kMebibyte = 1048576;

// The size of the files that the program writes is limited to 1 MiB, and
// big.txt holds 3 MB.
class FileSizeLimitTest : public FaultTest {
 protected:
  void SetUp() override {
    FaultTest::SetUp();
    if (IsWindowsProgram()) {
      GTEST_SKIP() << "wine difference: wine leaves SIGXFSZ at its default, "
                      "so a write past the limit ends the process instead "
                      "of failing";
    }
    MakeFile("big.txt", BigText());
  }

  static std::string BigText() { return CountingText(3 * kMegabyte); }

  RunResult RunLimited(const std::string& command, const std::string& input) {
    RunOptions options;
    options.arguments = Words(command);
    options.input = input;
    options.limits = {{RLIMIT_FSIZE, kMebibyte}};
    return Run(options);
  }
};

// A "write" under the limit, and how many bytes of big.txt the output file
// holds afterwards.
TEST_F(FileSizeLimitTest, StoresUpToTheLimitAndReportsTheRest) {
  struct SizeLimitCase {
    const char* name;
    std::string command;
    std::string answers;
    Lines expected;
    const char* file;
    std::size_t stored;
  };
  const SizeLimitCase cases[] = {
      {"NewFile",
       "write first 3 MB of big.txt to new.txt",
       "",
       {WriteFailure("new.txt")},
       "new.txt",
       kMebibyte},
      {"ConfirmedOverwrite", "write first 3 MB of big.txt to old.txt", "yes\n",
       Joined(OverwriteQuestion("old.txt"), {WriteFailure("old.txt")}),
       "old.txt", kMebibyte},
      {"PartAtTheLimit",
       "write first 1048576 bytes of big.txt to new.txt",
       "",
       {"Done."},
       "new.txt",
       kMebibyte}};
  for (const SizeLimitCase& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    SetUp();
    RunResult result = RunLimited(test_case.command, test_case.answers);
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.output, ConsoleLines(test_case.expected));
    std::optional<std::string> stored = FileContent(test_case.file);
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(SameBytes(*stored, BigText().substr(0, test_case.stored)));
  }
}

// The captured standard output is a file too: when it reaches the limit the
// output fails, which is a console failure whose line is lost as well.
TEST_F(FileSizeLimitTest, ConsoleOutputStopsAtTheLimit) {
  RunResult result = RunLimited("read first 3 MB of big.txt", "");
  EXPECT_TRUE(EndedWithCode(result, 1));
  EXPECT_EQ(result.error_output, "");
  EXPECT_TRUE(
      SameBytes(result.output, PagerOutput(BigText()).substr(0, kMebibyte)));
  EXPECT_EQ(FileContent("big.txt"), BigText());
}

}  // namespace
}  // namespace e2e
