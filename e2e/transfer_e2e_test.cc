// End-to-end tests of the transfer side of the program: taking the first or
// the last bytes of a file, writing them to an output file after asking
// before an existing one is replaced, and showing them page by page on the
// console with control bytes blanked and a count of the bytes shown.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "program_test.h"

namespace e2e {
namespace {

// The bytes from `first` to `last`, both included, in rising order.
std::string ByteRange(int first, int last) {
  std::string bytes;
  for (int value = first; value <= last; ++value) {
    bytes.push_back(static_cast<char>(value));
  }
  return bytes;
}

// The line ends CR LF, `count` times.
std::string CrLfPairs(int count) {
  std::string text;
  for (int pair = 0; pair < count; ++pair) text += "\r\n";
  return text;
}

// The 1000 bytes of src.bin: every byte value once, then counting text.
std::string SourceBytes() { return ByteRange(0, 255) + CountingText(744); }

// Gives every test the 1000-byte src.bin and the empty empty.bin.
class TransferTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    MakeFile("src.bin", SourceBytes());
    MakeFile("empty.bin", "");
  }

  // Runs a command given as arguments, one word each.
  RunResult RunCommand(const std::string& command, const std::string& input) {
    return Run(Words(command), input);
  }

  // Sets the modification time of a file to a fixed day in 2001.
  void SetOldTime(const std::string& name) {
    timeval times[2] = {{978350400, 0}, {978350400, 0}};
    ASSERT_EQ(utimes(PathOf(name).c_str(), times), 0) << name;
  }

  // The modification time of a file in seconds, or -1 when it is missing.
  std::int64_t ModificationTime(const std::string& name) {
    struct stat status = {};
    if (stat(PathOf(name).c_str(), &status) != 0) return -1;
    return status.st_mtime;
  }
};

// A "write" command to the new file out.bin and the part of its source that
// out.bin has to hold afterwards.
TEST_F(TransferTest, WritesExactPart) {
  struct ExtractCase {
    const char* Name;
    std::string Command;
    std::size_t Offset;
    std::size_t Count;
  };
  const ExtractCase cases[] = {
      {"FirstBytes", "write first 10 bytes of src.bin to out.bin", 0, 10},
      {"LastBytes", "write last 10 bytes of src.bin to out.bin", 990, 10},
      {"EveryByteValueUnchanged", "write first 256 bytes of src.bin to out.bin",
       0, 256},
      {"LastKilobyteIsWholeFile", "write last 1 kb of src.bin to out.bin", 0,
       1000},
      {"FirstWholeFile", "write first 1000 bytes of src.bin to out.bin", 0,
       1000},
      {"LastWholeFile", "write last 1000 bytes of src.bin to out.bin", 0, 1000},
      {"FirstNothing", "write first 0 bytes of src.bin to out.bin", 0, 0},
      {"LastNothing", "write last 0 bytes of src.bin to out.bin", 0, 0},
      {"FirstNothingOfEmptyFile", "write first 0 bytes of empty.bin to out.bin",
       0, 0},
      {"LastNothingOfEmptyFile", "write last 0 bytes of empty.bin to out.bin",
       0, 0}};
  for (const ExtractCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    RunResult result = RunCommand(test_case.Command, "");
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output, Printed(Done()));
    EXPECT_EQ(FileContent("out.bin"),
              SourceBytes().substr(test_case.Offset, test_case.Count));
  }
}

// A command whose part is larger than its source.
TEST_F(TransferTest, ReportsReadErrorOnly) {
  struct ReadFailureCase {
    const char* Name;
    std::string Command;
  };
  const ReadFailureCase cases[] = {
      {"WriteFirstBeyondEnd", "write first 1001 bytes of src.bin to out.bin"},
      {"WriteLastBeyondEnd", "write last 1001 bytes of src.bin to out.bin"},
      {"ReadFirstBeyondEnd", "read first 1001 bytes of src.bin"},
      {"ReadLastBeyondEnd", "read last 1.001 kb of src.bin"},
      {"FirstByteOfEmptyFile", "write first 1 bytes of empty.bin to out.bin"},
      {"LastByteOfEmptyFile", "read last 1 bytes of empty.bin"}};
  for (const ReadFailureCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    RunResult result = RunCommand(test_case.Command, "yes\n");
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output, Printed(ReadFailure()));
    EXPECT_FALSE(FileContent("out.bin").has_value());
  }
}

TEST_F(TransferTest, NewOutputIsWrittenWithoutQuestion) {
  RunResult result =
      RunCommand("write last 3 bytes of src.bin to new.bin", "no\n");
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.Output, Printed(Done()));
  EXPECT_EQ(FileContent("new.bin"), SourceBytes().substr(997));
}

// An answer to the question before out.bin is overwritten.
TEST_F(TransferTest, OverwritesOnlyAfterYes) {
  struct AnswerCase {
    const char* Name;
    std::string Input;
    bool Overwrites;
  };
  const AnswerCase cases[] = {{"Yes", "yes\n", true},
                              {"UpperCaseYes", "YES\r\n", true},
                              {"SpacedQuotedYes", "  \"Yes\" \n", true},
                              {"QuotedYes", "\"yes\"\n", true},
                              {"YesWithoutLineEnd", "yEs", true},
                              {"SingleLetter", "y\n", false},
                              {"No", "no\n", false},
                              {"EmptyLine", "\n", false},
                              {"EndOfInput", "", false},
                              {"YesWithMoreWords", "yes please\n", false},
                              {"YesWithTab", "yes\t\n", false},
                              {"YesWithFullStop", "YES.\n", false}};
  const std::string old_content = "old content, longer than the new part";
  for (const AnswerCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    MakeFile("out.bin", old_content);
    SetOldTime("out.bin");
    RunResult result = RunCommand("write last 10 bytes of src.bin to out.bin",
                                  test_case.Input);
    EXPECT_TRUE(EndedNormally(result));
    if (test_case.Overwrites) {
      EXPECT_EQ(result.Output,
                Printed(Joined(OverwriteQuestion("out.bin"), Done())));
      EXPECT_EQ(FileContent("out.bin"), SourceBytes().substr(990));
    } else {
      EXPECT_EQ(result.Output, Printed(Joined(OverwriteQuestion("out.bin"),
                                              NotOverwritten("out.bin"))));
      EXPECT_EQ(FileContent("out.bin"), old_content);
      EXPECT_EQ(ModificationTime("out.bin"), 978350400);
    }
  }
}

// On Windows "out.bin:notes" names a stream of out.bin, which the output
// would truncate as much as the file: the question is asked as for out.bin.
// Elsewhere it is the name of another file, a new one here. Wine has no
// streams, so only the answer "no" shows the same under wine as on Windows.
TEST_F(TransferTest, AStreamOfAnExistingFileIsAskedAbout) {
  MakeFile("out.bin", "old content");
  RunResult result =
      RunCommand("write last 10 bytes of src.bin to out.bin:notes", "no\n");
  EXPECT_TRUE(EndedNormally(result));
  if (IsWindowsProgram()) {
    EXPECT_EQ(result.Output, Printed(Joined(OverwriteQuestion("out.bin:notes"),
                                            NotOverwritten("out.bin:notes"))));
  } else {
    EXPECT_EQ(result.Output, Printed(Done()));
    EXPECT_EQ(FileContent("out.bin:notes"), SourceBytes().substr(990));
  }
  EXPECT_EQ(FileContent("out.bin"), "old content");
}

// Colons are common in Linux file names. Under wine such a name, which would
// be a stream on NTFS, is the Linux file with the colon, and the output
// empties that file: the question is asked for it as for any file, and
// elsewhere the name is an ordinary one.
TEST_F(TransferTest, AnExistingFileNamedWithAColonIsAskedAbout) {
  struct ColonCase {
    const char* Output;
    std::string Answer;
    bool Replaced;
  };
  for (const ColonCase& test_case :
       {ColonCase{"backup-10:00.log", "no\n", false},
        ColonCase{"host:8080", "no\n", false},
        ColonCase{"host:8080", "yes\n", true}}) {
    SCOPED_TRACE(std::string(test_case.Output) + " " + test_case.Answer);
    SetUp();
    MakeFile(test_case.Output, "old content");
    RunResult result = RunCommand(
        std::string("write last 10 bytes of src.bin to ") + test_case.Output,
        test_case.Answer);
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(
        result.Output,
        Printed(Joined(
            OverwriteQuestion(test_case.Output),
            test_case.Replaced ? Done() : NotOverwritten(test_case.Output))));
    EXPECT_EQ(FileContent(test_case.Output),
              test_case.Replaced ? SourceBytes().substr(990) : "old content");
  }
}

TEST_F(TransferTest, OutputOverItsOwnSourceKeepsOnlyThePart) {
  RunResult result =
      RunCommand("write last 5 bytes of src.bin to src.bin", "yes\n");
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.Output,
            Printed(Joined(OverwriteQuestion("src.bin"), Done())));
  EXPECT_EQ(FileContent("src.bin"), SourceBytes().substr(995));
}

TEST_F(TransferTest, EmptyPartEmptiesConfirmedOutput) {
  MakeFile("out.bin", "old content");
  RunResult result =
      RunCommand("write first 0 bytes of src.bin to out.bin", "yes\n");
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.Output,
            Printed(Joined(OverwriteQuestion("out.bin"), Done())));
  EXPECT_EQ(FileContent("out.bin"), "");
}

// An output name that cannot be written, or a device.
TEST_F(TransferTest, ReportsWhatBecameOfTheWrite) {
  struct OutputCase {
    const char* Name;
    std::string Output;
    bool AsksFirst;
    Lines LastLines;
  };
  const OutputCase cases[] = {
      {"Directory", "sub", false, WriteFailure("sub")},
      {"MissingFolder", "nodir/out.bin", false, WriteFailure("nodir/out.bin")},
      {"FullDevice", "/dev/full", true, WriteFailure("/dev/full")},
      {"NullDevice", "/dev/null", true, Done()}};
  for (const OutputCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    ASSERT_EQ(mkdir(PathOf("sub").c_str(), 0755), 0);
    RunResult result = RunCommand(
        "write first 10 bytes of src.bin to " + test_case.Output, "yes\n");
    EXPECT_TRUE(EndedNormally(result));
    Lines expected = test_case.LastLines;
    if (test_case.AsksFirst) {
      expected = Joined(OverwriteQuestion(test_case.Output), expected);
    }
    EXPECT_EQ(result.Output, Printed(expected));
    struct stat status = {};
    EXPECT_TRUE(stat(PathOf("sub").c_str(), &status) == 0 &&
                S_ISDIR(status.st_mode));
    EXPECT_FALSE(std::filesystem::exists(PathOf("nodir")));
  }
}

// How another program holds a file open while the program runs.
const HoldAccess kAccesses[] = {HoldAccess::kRead, HoldAccess::kWrite,
                                HoldAccess::kReadWrite};

std::string AccessName(HoldAccess access) {
  switch (access) {
    case HoldAccess::kRead:
      return "held for reading";
    case HoldAccess::kWrite:
      return "held for writing";
    case HoldAccess::kReadWrite:
      break;
  }
  return "held for reading and writing";
}

TEST_F(TransferTest, SourceHeldOpenCannotBeRead) {
  if (IsPosixOnlyProgram()) GTEST_SKIP() << LinuxOnly();
  for (HoldAccess access : kAccesses) {
    SCOPED_TRACE(AccessName(access));
    SetUp();
    FileHolder holder(PathOf("src.bin"), access);
    ASSERT_EQ(holder.Failure(), "");
    for (const std::string command :
         {"read first 10 bytes of src.bin",
          "write first 10 bytes of src.bin to out.bin"}) {
      SCOPED_TRACE(command);
      RunResult result = RunCommand(command, "");
      EXPECT_TRUE(EndedNormally(result));
      EXPECT_EQ(result.Output, Printed(OpenFailure("src.bin")));
    }
    EXPECT_FALSE(FileContent("out.bin").has_value());
    EXPECT_EQ(FileContent("src.bin"), SourceBytes());
  }
}

TEST_F(TransferTest, OutputHeldOpenKeepsItsContent) {
  if (IsPosixOnlyProgram()) GTEST_SKIP() << LinuxOnly();
  for (HoldAccess access : kAccesses) {
    SCOPED_TRACE(AccessName(access));
    SetUp();
    MakeFile("out.bin", "old content");
    FileHolder holder(PathOf("out.bin"), access);
    ASSERT_EQ(holder.Failure(), "");
    RunResult result =
        RunCommand("write first 10 bytes of src.bin to out.bin", "yes\n");
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output, Printed(Joined(OverwriteQuestion("out.bin"),
                                            WriteFailure("out.bin"))));
    EXPECT_EQ(FileContent("out.bin"), "old content");
  }
}

// A "read" of the first `PartSize` bytes of a text, with the answers given,
// and the output expected: `FullLines` lines of 79 bytes, then one line of
// `LastLineLength` bytes when that is above 0, then the closing lines. In
// the answers, a third line after a part that fits one page is read by the
// final wait, so an "abort" there shows that no further prompt came.
TEST_F(TransferTest, ShowsPagesAndCount) {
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
  const std::string text = CountingText(6000);
  for (const PageCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    MakeFile("text.txt", text);
    RunResult result =
        RunCommand("read first " + std::to_string(test_case.PartSize) +
                       " bytes of text.txt",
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
TEST_F(TransferTest, ShowsControlBytesAsSpaces) {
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
        RunCommand("read last " + size + " bytes of bytes.bin", "");
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output,
              Printed(Joined(PagerAnnouncement(), test_case.Shown,
                             BytesPrinted(size))));
    EXPECT_EQ(FileContent("bytes.bin"), test_case.Source);
  }
}

TEST_F(TransferTest, LastBytesOfFileBeyondFourGibibytes) {
  const std::int64_t tail_offset = std::int64_t{1} << 32;
  const std::string tail = CountingText(1000);
  int file = open(PathOf("big.bin").c_str(),
                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0);
  bool made = ftruncate(file, tail_offset + 1000) == 0 &&
              pwrite(file, tail.data(), tail.size(), tail_offset) == 1000;
  close(file);
  ASSERT_TRUE(made) << "cannot make the sparse file";

  RunResult written =
      RunCommand("write last 100 Bytes of big.bin to out.bin", "");
  EXPECT_TRUE(EndedNormally(written));
  EXPECT_EQ(written.Output, Printed(Done()));
  EXPECT_EQ(FileContent("out.bin"), tail.substr(900));

  RunResult shown = RunCommand("read last 100 Bytes of big.bin", "");
  EXPECT_TRUE(EndedNormally(shown));
  EXPECT_EQ(shown.Output,
            Printed(Joined(PagerAnnouncement(),
                           Lines{tail.substr(900, 79), tail.substr(979)},
                           BytesPrinted(100))));
}

}  // namespace
}  // namespace e2e
