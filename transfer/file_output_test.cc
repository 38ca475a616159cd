// Tests of the file output over the fake platform: the overwrite question and
// every way in which the part may fail to be stored.

#include "transfer/file_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "command/byte_string.h"
#include "command/command_state.h"
#include "command/line_console.h"
#include "platform/file.h"
#include "test/fake_platform.h"
#include "test/program_texts.h"
#include "test/run_program.h"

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

}  // namespace
