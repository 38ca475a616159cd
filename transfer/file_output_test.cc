// Tests of the file output over the fake platform: the overwrite question and
// every way in which the part may fail to be stored.

#include "transfer/file_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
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
const std::string kDone = Printed(Done());
const std::string kNotOverwritten = Printed(NotOverwritten("out.dat"));

class FileOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    harness::ResetProcess();
    CommandState.OutputFileName = "out.dat";
    SizeByteString(&CommandState.PartBuffer, 4);
    std::copy_n("part", 4, CommandState.PartBuffer.Data);
  }

  std::string Write(const std::string& answer) {
    Fake.InputChunks = {answer + "\n"};
    WritePartToFile();
    WritePendingOutput();
    return Fake.Output;
  }
};

TEST_F(FileOutputTest, ANewFileGetsThePartWithoutAQuestion) {
  EXPECT_EQ(Write(""), kDone);
  EXPECT_EQ(Fake.Files["out.dat"].Content, "part");
  EXPECT_EQ(Fake.NextChunk, 0u);
}

TEST_F(FileOutputTest, OnlyYesReplacesAnExistingFile) {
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
  }
}

// The output question is asked for every file found, whatever its time (the
// time matters to the test of a source only), and for a stream of a file
// found ("out.dat:notes" on Windows; "out.dat::$DATA" is the file itself),
// which the create may empty as much as the file.
TEST_F(FileOutputTest, AFileOfAnyTimeOrAStreamIsReplacedOnlyAfterYes) {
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
TEST_F(FileOutputTest, ADirectoryGetsNoQuestion) {
  Fake.Files["out.dat"].IsDirectory = true;
  EXPECT_EQ(Write("yes"), kWriteError);
  EXPECT_EQ(Fake.NextChunk, 0u);
}

TEST_F(FileOutputTest, AFileHeldOpenElsewhereKeepsItsContent) {
  Fake.Files["out.dat"].Content = "old";
  Fake.Files["out.dat"].HeldOpen = true;
  EXPECT_EQ(Write("yes"), kQuestion + kWriteError);
  EXPECT_EQ(Fake.Files["out.dat"].Content, "old");
}

TEST_F(FileOutputTest, AShortWriteIsNeverDone) {
  Fake.DiskRoom = 2;
  EXPECT_EQ(Write(""), kWriteError);
  EXPECT_EQ(Fake.Files["out.dat"].Content, "pa");
}

// Every byte was written, but another process may have written to the file
// meanwhile, or it has no name any more: the part is not known to be stored.
TEST_F(FileOutputTest, AWrittenFileThatIsNotSafeIsAWriteFailure) {
  for (bool lapses : {true, false}) {
    SCOPED_TRACE(lapses ? "exclusion taken back" : "name removed");
    SetUp();
    Fake.Files["out.dat"].ExclusionLapses = lapses;
    Fake.Files["out.dat"].LosesName = !lapses;
    EXPECT_EQ(Write("yes"), kQuestion + kWriteError);
    EXPECT_EQ(Fake.Files["out.dat"].Content, "part");
    EXPECT_EQ(CommandState.OutputStream, platform::kNoFile);
  }
}

TEST_F(FileOutputTest, ACloseThatLosesDataIsAWriteFailure) {
  Fake.CloseFails = true;
  EXPECT_EQ(Write(""), kWriteError);
  EXPECT_EQ(CommandState.OutputStream, platform::kNoFile);
}

TEST_F(FileOutputTest, AnEmptyPartEmptiesTheFile) {
  ReleaseByteString(&CommandState.PartBuffer);
  Fake.Files["out.dat"].Content = "old";
  EXPECT_EQ(Write("yes"), kQuestion + kDone);
  EXPECT_EQ(Fake.Files["out.dat"].Content, "");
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
  std::string Copy(bool from_beginning) {
    CommandState.FromBeginning = from_beginning;
    CommandState.ByteCount = 3;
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
  SetUp();
  Fake.CopyRefused = true;
  Fake.AllocationFails = true;
  EXPECT_EQ(Copy(true), Printed(ReadFailure()));
  EXPECT_EQ(Fake.Files.count("out.dat"), 0u);
  EXPECT_TRUE(SourceClosed());
}

// A failure on the source's side is what a failed read gives: the read error
// and no output. One on the output's side is the write error, with what was
// copied kept, as after any failed write.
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
  const std::string read_error = Printed(ReadFailure());
  for (const Case& c :
       {Case{"source fails", 1, false, fake::kNoLimit, false, read_error,
             std::nullopt},
        Case{"source exclusion taken back", fake::kNoLimit, true,
             fake::kNoLimit, false, read_error, std::nullopt},
        Case{"disk full", fake::kNoLimit, false, 2, false, kWriteError,
             std::string("01")},
        Case{"close loses data", fake::kNoLimit, false, fake::kNoLimit, true,
             kWriteError, std::string("012")}}) {
    SCOPED_TRACE(c.Name);
    SetUp();
    Fake.SourceRoom = c.SourceRoom;
    Fake.Files["a.txt"].ExclusionLapses = c.ExclusionLapses;
    Fake.DiskRoom = c.DiskRoom;
    Fake.CloseFails = c.CloseFails;
    EXPECT_EQ(Copy(true), c.Printed);
    EXPECT_EQ(CommandState.CommandFailed, c.Printed == read_error);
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
// looked at is not this run's to replace, nor to remove: the new output is
// not made, and that file keeps its content.
TEST_F(CopiedPartTest, AnOutputThatAppearedMeanwhileIsNotRemoved) {
  CommandState.FromBeginning = true;
  CommandState.ByteCount = 3;
  ASSERT_TRUE(ExtractPart());
  Fake.Files["out.dat"].Content = "other";
  Fake.SourceRoom = 1;
  WritePartToFile();
  WritePendingOutput();
  EXPECT_EQ(Fake.Output, kWriteError);
  EXPECT_EQ(Fake.Files["out.dat"].Content, "other");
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

}  // namespace
