// Tests of the file output over the fake platform: the overwrite question and
// every way in which the part may fail to be stored, on the route through
// memory and on the routes of a system that copies between files; then what
// each copy route does of its own: the copy to a new file, and the aside file
// of an overwrite.

#include "transfer/file_output.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "command/byte_string.h"
#include "command/command_state.h"
#include "command/line_console.h"
#include "platform/file.h"
#include "test/fake_platform.h"
#include "test/program_texts.h"
#include "test/run_program.h"
#include "transfer/extract.h"

namespace {

using fake::Fake;

const std::string kQuestion = Printed(OverwriteQuestion("out.dat"));
const std::string kWriteError = Printed(WriteFailure("out.dat"));
const std::string kReadError = Printed(ReadFailure());
const std::string kDone = Printed(Done());
const std::string kNotOverwritten = Printed(NotOverwritten("out.dat"));

// "write first 4 Bytes of a.txt to out.dat", a.txt holding "part", with a
// system that copies between files (the parameter) or not.
class FileOutputTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    harness::ResetProcess();
    Fake.CopiesWithinSystem = GetParam();
    Fake.Files["a.txt"].Content = "part";
    CommandState.SourceFileName = "a.txt";
    CommandState.OutputFileName = "out.dat";
    CommandState.WriteToFile = true;
    CommandState.FromBeginning = true;
    CommandState.ByteCount = 4;
  }

  // Extracts the part and writes it, answering the question (if any) with
  // `answer`; what was printed.
  std::string Write(const std::string& answer) {
    Fake.InputChunks = {answer + "\n"};
    if (ExtractPart()) WritePartToFile();
    WritePendingOutput();
    return Fake.Output;
  }

  // Every file of the run is closed, and no file without a name is left.
  static void ExpectAllClosed() {
    EXPECT_EQ(CommandState.SourceStream, platform::kNoFile);
    EXPECT_EQ(CommandState.OutputStream, platform::kNoFile);
    EXPECT_EQ(CommandState.AsideStream, platform::kNoFile);
    for (const fake::OpenFile& open : Fake.OpenFiles) {
      EXPECT_TRUE(open.Name.empty());
    }
    for (const auto& file : Fake.Files) {
      EXPECT_NE(file.first[0], '\0');
    }
  }
};

INSTANTIATE_TEST_SUITE_P(Routes, FileOutputTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "SystemCopies" : "NoCopies";
                         });

TEST_P(FileOutputTest, ANewFileGetsThePartWithoutAQuestion) {
  EXPECT_EQ(Write(""), kDone);
  EXPECT_EQ(Fake.Files["out.dat"].Content, "part");
  EXPECT_EQ(Fake.NextChunk, 0u);
  ExpectAllClosed();
}

TEST_P(FileOutputTest, OnlyYesReplacesAnExistingFile) {
  struct Case {
    std::string Answer;
    bool Replaced;
  };
  for (const Case& c :
       {Case{"yes", true}, Case{"YES", true}, Case{"  \"Yes\" ", true},
        Case{"y", false}, Case{"no", false}, Case{"", false},
        Case{"yes\t", false}}) {
    SCOPED_TRACE(c.Answer);
    SetUp();
    Fake.Files["out.dat"].Content = "old";
    std::string printed = Write(c.Answer);
    if (c.Replaced) {
      EXPECT_EQ(printed, kQuestion + kDone);
      EXPECT_EQ(Fake.Files["out.dat"].Content, "part");
    } else {
      EXPECT_EQ(printed, kQuestion + kNotOverwritten);
      EXPECT_EQ(Fake.Files["out.dat"].Content, "old");
    }
    ExpectAllClosed();
  }
}

// The output question is asked for every file found, whatever its time (the
// time matters to the test of a source only), and for a stream of a file
// found ("out.dat:notes" on Windows; "out.dat::$DATA" is the file itself),
// which the create may empty as much as the file.
TEST_P(FileOutputTest, AFileOfAnyTimeOrAStreamIsReplacedOnlyAfterYes) {
  struct Case {
    bool IsStream;
    std::string Answer;
    std::string Result;
    std::string Content;
  };
  for (const Case& c : {Case{false, "", kNotOverwritten, "old"},
                        Case{false, "yes", kDone, "part"},
                        Case{true, "no", kNotOverwritten, "old"},
                        Case{true, "yes", kDone, "part"}}) {
    SCOPED_TRACE((c.IsStream ? "stream, " : "no DOS time, ") + c.Answer);
    SetUp();
    Fake.Files["out.dat"].Content = "old";
    // The file of a stream has an ordinary time; the other file has one that
    // no DOS time can hold.
    Fake.Files["out.dat"].HasDosTime = c.IsStream;
    Fake.Files["out.dat"].IsStream = c.IsStream;
    EXPECT_EQ(Write(c.Answer), kQuestion + c.Result);
    EXPECT_EQ(Fake.Files["out.dat"].Content, c.Content);
  }
}

// A directory is no existing output: there is no question, and the create
// fails.
TEST_P(FileOutputTest, ADirectoryGetsNoQuestion) {
  Fake.Files["out.dat"].IsDirectory = true;
  EXPECT_EQ(Write("yes"), kWriteError);
  EXPECT_EQ(Fake.NextChunk, 0u);
  ExpectAllClosed();
}

TEST_P(FileOutputTest, AFileHeldOpenElsewhereKeepsItsContent) {
  Fake.Files["out.dat"].Content = "old";
  Fake.Files["out.dat"].HeldOpen = true;
  EXPECT_EQ(Write("yes"), kQuestion + kWriteError);
  EXPECT_EQ(Fake.Files["out.dat"].Content, "old");
  ExpectAllClosed();
}

// A new output that the disk cannot take whole is left as a failed write
// leaves it: where it has no name before it is complete, there is none; where
// it has, it holds what was stored. An existing one holds what was stored.
TEST_P(FileOutputTest, AShortWriteIsNeverDone) {
  struct Case {
    bool Exists;
    bool UnnamedFiles;
    std::optional<std::string> Content;
  };
  for (const Case& c :
       {Case{false, true, std::nullopt}, Case{false, false, std::string("pa")},
        Case{true, true, std::string("pa")}}) {
    SCOPED_TRACE(std::string(c.Exists ? "existing" : "new") +
                 (c.UnnamedFiles ? ", unnamed files" : ", named files"));
    SetUp();
    if (c.Exists) Fake.Files["out.dat"].Content = "old";
    Fake.UnnamedFiles = c.UnnamedFiles;
    // The aside file of an overwrite takes the part whole, its output not.
    if (c.Exists) Fake.MakesAsideFiles = false;
    Fake.DiskRoom = 2;
    EXPECT_EQ(Write("yes"), (c.Exists ? kQuestion : "") + kWriteError);
    auto found = Fake.Files.find("out.dat");
    ASSERT_EQ(found != Fake.Files.end(), c.Content.has_value());
    if (c.Content) {
      EXPECT_EQ(found->second.Content, *c.Content);
    }
    ExpectAllClosed();
  }
}

// Every byte was written, but another process may have written to the file
// meanwhile, or it has no name any more: the part is not known to be stored.
TEST_P(FileOutputTest, AWrittenFileThatIsNotSafeIsAWriteFailure) {
  for (bool lapses : {true, false}) {
    SCOPED_TRACE(lapses ? "exclusion taken back" : "name removed");
    SetUp();
    Fake.Files["out.dat"].Content = "old";
    Fake.Files["out.dat"].ExclusionLapses = lapses;
    Fake.Files["out.dat"].LosesName = !lapses;
    EXPECT_EQ(Write("yes"), kQuestion + kWriteError);
    EXPECT_EQ(Fake.Files["out.dat"].Content, "part");
    ExpectAllClosed();
  }
}

// The close is the last check: a new output that it fails is not done.
TEST_P(FileOutputTest, ACloseThatLosesDataIsAWriteFailure) {
  Fake.CloseFails = true;
  EXPECT_EQ(Write(""), kWriteError);
  ExpectAllClosed();
}

TEST_P(FileOutputTest, AnEmptyPartEmptiesTheFile) {
  CommandState.ByteCount = 0;
  Fake.Files["out.dat"].Content = "old";
  EXPECT_EQ(Write("yes"), kQuestion + kDone);
  EXPECT_EQ(Fake.Files["out.dat"].Content, "");
  ExpectAllClosed();
}

// A file put under the name after the lookup found none is not replaced
// without the question: the new output cannot take the name.
TEST_P(FileOutputTest, ANameTakenAfterTheLookupIsTheWriteError) {
  CommandState.FromBeginning = true;
  ASSERT_TRUE(ExtractPart());
  Fake.Files["out.dat"].Content = "other";
  WritePartToFile();
  WritePendingOutput();
  EXPECT_EQ(Fake.Output, kWriteError);
  EXPECT_EQ(Fake.Files["out.dat"].Content, "other");
  ExpectAllClosed();
}

// A part for a new output, left in the source by extraction, which the
// system copies: "first 3 bytes" of "0123456789" at offset 0, or "last 3"
// at offset 7.
class CopiedPartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    harness::ResetProcess();
    Fake.Files["a.txt"].Content = "0123456789";
    CommandState.SourceFileName = "a.txt";
    CommandState.OutputFileName = "out.dat";
    CommandState.WriteToFile = true;
  }

  // Extracts the part and writes it; what was printed.
  std::string Copy(bool from_beginning, std::int32_t byte_count = 3) {
    CommandState.FromBeginning = from_beginning;
    CommandState.ByteCount = byte_count;
    EXPECT_TRUE(ExtractPart());
    WritePartToFile();
    WritePendingOutput();
    return Fake.Output;
  }

  // The source is closed however the copy ended.
  static bool SourceClosed() {
    return CommandState.SourceStream == platform::kNoFile &&
           Fake.OpenFiles.at(0).Name.empty();
  }
};

TEST_F(CopiedPartTest, TheSystemCopiesThePartWithoutMemory) {
  struct Case {
    bool FromBeginning;
    std::size_t Offset;
    std::string Content;
  };
  for (const Case& c : {Case{true, 0, "012"}, Case{false, 7, "789"}}) {
    SCOPED_TRACE(c.FromBeginning ? "first" : "last");
    SetUp();
    EXPECT_EQ(Copy(c.FromBeginning), kDone);
    EXPECT_EQ(Fake.Files["out.dat"].Content, c.Content);
    ASSERT_EQ(Fake.Copies.size(), 1u);
    EXPECT_EQ(Fake.Copies[0].first, c.Offset);
    EXPECT_EQ(Fake.Copies[0].second, 3u);
    EXPECT_EQ(Fake.BytesAllocated, 0u);
    EXPECT_TRUE(SourceClosed());
    EXPECT_EQ(CommandState.OutputStream, platform::kNoFile);
  }
}

// Where the system cannot copy between the two files, the part goes through
// memory, under the rule of memory of every part that is read: memory that
// cannot be had is the read error, and the new output goes again.
TEST_F(CopiedPartTest, ARefusedCopyGoesThroughMemory) {
  for (bool from_beginning : {true, false}) {
    SCOPED_TRACE(from_beginning ? "first" : "last");
    SetUp();
    Fake.CopyRefused = true;
    EXPECT_EQ(Copy(from_beginning), kDone);
    EXPECT_EQ(Fake.Files["out.dat"].Content, from_beginning ? "012" : "789");
    EXPECT_EQ(Fake.BytesAllocated, 3u);
    EXPECT_TRUE(SourceClosed());
  }
  // The source's data begins after a hole: the refused copy's piece was
  // aimed there.
  SetUp();
  Fake.Files["a.txt"].Content = std::string(4, '\0') + "456789";
  Fake.Files["a.txt"].Holes = {{0, 4}};
  Fake.CopyRefused = true;
  EXPECT_EQ(Copy(true, 6), kDone);
  EXPECT_EQ(Fake.Files["out.dat"].Content, std::string(4, '\0') + "45");
  SetUp();
  Fake.CopyRefused = true;
  Fake.AllocationFails = true;
  EXPECT_EQ(Copy(true), kReadError);
  EXPECT_EQ(Fake.Files.count("out.dat"), 0u);
  EXPECT_TRUE(SourceClosed());
}

// A failure on the source's side is what a failed read gives: the read error
// and no output. One on the output's side is the write error, and the new
// output, which has no name before it is complete, is not there; a close
// that fails comes after the name, which then holds what was copied.
TEST_F(CopiedPartTest, AFailedCopyIsTheErrorOfItsSide) {
  struct Case {
    const char* Name;
    std::size_t SourceRoom;
    bool ExclusionLapses;
    std::size_t DiskRoom;
    bool CloseFails;
    std::string Printed;
    std::optional<std::string> Content;
  };
  for (const Case& c :
       {Case{"source fails", 1, false, fake::kNoLimit, false, kReadError,
             std::nullopt},
        Case{"source exclusion taken back", fake::kNoLimit, true,
             fake::kNoLimit, false, kReadError, std::nullopt},
        Case{"disk full", fake::kNoLimit, false, 2, false, kWriteError,
             std::nullopt},
        Case{"close loses data", fake::kNoLimit, false, fake::kNoLimit, true,
             kWriteError, std::string("012")}}) {
    SCOPED_TRACE(c.Name);
    SetUp();
    Fake.SourceRoom = c.SourceRoom;
    Fake.Files["a.txt"].ExclusionLapses = c.ExclusionLapses;
    Fake.DiskRoom = c.DiskRoom;
    Fake.CloseFails = c.CloseFails;
    EXPECT_EQ(Copy(true), c.Printed);
    EXPECT_EQ(CommandState.CommandFailed, c.Printed == kReadError);
    auto found = Fake.Files.find("out.dat");
    ASSERT_EQ(found != Fake.Files.end(), c.Content.has_value());
    if (c.Content) {
      EXPECT_EQ(found->second.Content, *c.Content);
    }
    EXPECT_TRUE(SourceClosed());
    EXPECT_EQ(CommandState.OutputStream, platform::kNoFile);
  }
}

// A file that another process put under the name after the output was
// looked at is neither replaced nor removed: the new output cannot be made,
// and nothing is copied.
TEST_F(CopiedPartTest, AnOutputThatAppearedMeanwhileIsLeftAlone) {
  CommandState.FromBeginning = true;
  CommandState.ByteCount = 3;
  ASSERT_TRUE(ExtractPart());
  Fake.Files["out.dat"].Content = "other";
  WritePartToFile();
  WritePendingOutput();
  EXPECT_EQ(Fake.Output, kWriteError);
  EXPECT_EQ(Fake.Files["out.dat"].Content, "other");
  EXPECT_TRUE(Fake.Copies.empty());
  EXPECT_TRUE(SourceClosed());
}

// A directory of the name is no existing output, so the part stays in the
// source; the create fails, and the source is closed all the same.
TEST_F(CopiedPartTest, AnOutputThatCannotBeMadeIsTheWriteError) {
  Fake.Files["out.dat"].IsDirectory = true;
  EXPECT_EQ(Copy(true), kWriteError);
  EXPECT_TRUE(Fake.Copies.empty());
  EXPECT_TRUE(SourceClosed());
}

// A part of 3 MiB goes in pieces. A copy that the system refuses after some
// of it was done is the read error, and no second copy is made over the
// first, through memory or otherwise.
TEST_F(CopiedPartTest, ACopyRefusedMidwayIsNeverMadeTwice) {
  const std::int32_t size = 3 << 20;
  Fake.Files["a.txt"].Content =
      std::string(static_cast<std::size_t>(size), 'x');
  Fake.CopyRefusedAfter = 1 << 20;
  EXPECT_EQ(Copy(true, size), kReadError);
  EXPECT_EQ(Fake.Files.count("out.dat"), 0u);
  EXPECT_EQ(Fake.BytesAllocated, 0u);
  EXPECT_TRUE(SourceClosed());
}

// The holes of the source are not copied, and the output gets its whole
// length all the same; the pieces are those of the data.
TEST_F(CopiedPartTest, HolesAreNotCopied) {
  std::string content(4 << 20, '\0');
  content.replace(0, 3, "abc");
  content.replace(content.size() - 3, 3, "xyz");
  Fake.Files["a.txt"].Content = content;
  Fake.Files["a.txt"].Holes = {{4096, content.size() - 4096}};
  EXPECT_EQ(Copy(true, static_cast<std::int32_t>(content.size())), kDone);
  EXPECT_EQ(Fake.Files["out.dat"].Content, content);
  ASSERT_EQ(Fake.Copies.size(), 2u);
  EXPECT_EQ(Fake.Copies[0].first, 0u);
  EXPECT_EQ(Fake.Copies[0].second, 4096u);
  EXPECT_EQ(Fake.Copies[1].first, content.size() - 4096);
  EXPECT_EQ(Fake.Copies[1].second, 4096u);
  // A part that ends in a hole still has its whole length.
  SetUp();
  Fake.Files["a.txt"].Content = content;
  Fake.Files["a.txt"].Holes = {{4096, content.size() - 4096}};
  EXPECT_EQ(Copy(true, 1 << 20), kDone);
  EXPECT_EQ(Fake.Files["out.dat"].Content, content.substr(0, 1 << 20));
  EXPECT_EQ(Fake.Copies.size(), 1u);
}

// Another process that waits for the source is let in by the system some
// time after it began to wait: the copy stops at the end of the piece after
// which the exclusion was found lost, not at the end of the part.
TEST_F(CopiedPartTest, ALostExclusionStopsTheCopySoon) {
  const std::int32_t size = 8 << 20;
  Fake.Files["a.txt"].Content =
      std::string(static_cast<std::size_t>(size), 'x');
  Fake.Files["a.txt"].ExclusionLapses = true;
  EXPECT_EQ(Copy(true, size), kReadError);
  EXPECT_EQ(Fake.Copies.size(), 1u);
}

// "write ... to out.dat" over an existing out.dat: the part is copied into an
// aside file before the question, and from there into the output after
// "yes".
class AsidePartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    harness::ResetProcess();
    Fake.Files["a.txt"].Content = "0123456789";
    Fake.Files["out.dat"].Content = "old";
    CommandState.SourceFileName = "a.txt";
    CommandState.OutputFileName = "out.dat";
    CommandState.WriteToFile = true;
    CommandState.FromBeginning = false;
    CommandState.ByteCount = 3;
  }

  // Extracts the part; the files open then.
  bool Extract() {
    bool extracted = ExtractPart();
    WritePendingOutput();
    return extracted;
  }

  // Answers the question; what was printed in all.
  std::string Answer(const std::string& answer) {
    Fake.InputChunks = {answer + "\n"};
    WritePartToFile();
    WritePendingOutput();
    return Fake.Output;
  }

  static std::size_t OpenCount() {
    std::size_t open = 0;
    for (const fake::OpenFile& file : Fake.OpenFiles) {
      open += file.Name.empty() ? 0 : 1;
    }
    return open;
  }
};

// While the question waits, only the aside file is open: the source is
// closed, and another program may change it without changing the part.
TEST_F(AsidePartTest, ThePartIsSetAsideBeforeTheQuestion) {
  for (const char* answer : {"yes", "no"}) {
    SCOPED_TRACE(answer);
    SetUp();
    ASSERT_TRUE(Extract());
    EXPECT_EQ(CommandState.PartRoute, Route::kCopyThroughAside);
    EXPECT_EQ(CommandState.SourceStream, platform::kNoFile);
    EXPECT_NE(CommandState.AsideStream, platform::kNoFile);
    EXPECT_EQ(OpenCount(), 1u);
    EXPECT_EQ(Fake.BytesAllocated, 0u);
    Fake.Files["a.txt"].Content = "changed!!!";
    bool yes = std::string(answer) == "yes";
    EXPECT_EQ(Answer(answer), kQuestion + (yes ? kDone : kNotOverwritten));
    EXPECT_EQ(Fake.Files["out.dat"].Content, yes ? "789" : "old");
    EXPECT_EQ(OpenCount(), 0u);
    EXPECT_EQ(CommandState.AsideStream, platform::kNoFile);
    EXPECT_EQ(Fake.Files.size(), 2u);
  }
}

// The output may be the source itself: its part is safe in the aside file
// before it is emptied.
TEST_F(AsidePartTest, TheSourceItselfGetsItsOwnPart) {
  CommandState.OutputFileName = "a.txt";
  ASSERT_TRUE(Extract());
  EXPECT_EQ(CommandState.PartRoute, Route::kCopyThroughAside);
  EXPECT_EQ(Answer("yes"), Printed(OverwriteQuestion("a.txt")) + kDone);
  EXPECT_EQ(Fake.Files["a.txt"].Content, "789");
}

// The source's failure is settled before the question: the read error, no
// question, and the old output untouched.
TEST_F(AsidePartTest, ASourceFailureComesBeforeTheQuestion) {
  for (bool lapses : {false, true}) {
    SCOPED_TRACE(lapses ? "exclusion taken back" : "source fails");
    SetUp();
    Fake.SourceRoom = lapses ? fake::kNoLimit : 1;
    Fake.Files["a.txt"].ExclusionLapses = lapses;
    EXPECT_FALSE(Extract());
    EXPECT_EQ(Fake.Output, kReadError);
    EXPECT_EQ(Fake.Files["out.dat"].Content, "old");
    EXPECT_EQ(OpenCount(), 0u);
    EXPECT_EQ(Fake.Files.size(), 2u);
  }
}

// Where no aside file can be made, where the file system has too little
// room for it and the part, or where the aside file stops taking the part,
// the part goes through memory, and the overwrite works as it did before.
TEST_F(AsidePartTest, WithoutAnAsideFileThePartGoesThroughMemory) {
  struct Case {
    const char* Name;
    bool MakesAsideFiles;
    std::int64_t FreeSpace;
    std::size_t CopyRefusedAfter;
    std::size_t Copies;
  };
  for (const Case& c :
       {Case{"no aside file", false, INT64_MAX, fake::kNoLimit, 0},
        Case{"no room", true, 1 << 20, fake::kNoLimit, 0},
        Case{"copy refused", true, INT64_MAX, 0, 1}}) {
    SCOPED_TRACE(c.Name);
    SetUp();
    Fake.MakesAsideFiles = c.MakesAsideFiles;
    Fake.FreeSpace = c.FreeSpace;
    Fake.CopyRefusedAfter = c.CopyRefusedAfter;
    ASSERT_TRUE(Extract());
    EXPECT_EQ(CommandState.PartRoute, Route::kThroughMemory);
    EXPECT_EQ(CommandState.AsideStream, platform::kNoFile);
    EXPECT_EQ(Fake.Copies.size(), c.Copies);
    EXPECT_EQ(Answer("yes"), kQuestion + kDone);
    EXPECT_EQ(Fake.Files["out.dat"].Content, "789");
    EXPECT_EQ(Fake.BytesAllocated, 3u);
    EXPECT_EQ(OpenCount(), 0u);
  }
}

// After "yes", a failure of the output or of the aside file, which lies on
// the output's file system, is the write error.
TEST_F(AsidePartTest, AFailedCopyIntoTheOutputIsTheWriteError) {
  ASSERT_TRUE(Extract());
  Fake.DiskRoom = 1;
  EXPECT_EQ(Answer("yes"), kQuestion + kWriteError);
  EXPECT_EQ(Fake.Files["out.dat"].Content, "7");
  EXPECT_EQ(OpenCount(), 0u);
  EXPECT_EQ(Fake.Files.size(), 2u);
}

}  // namespace
