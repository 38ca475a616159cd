// Tests of part extraction over the fake platform.

#include "transfer/extract.h"

#include <gtest/gtest.h>

#include <cstdint>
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

class ExtractTest : public ::testing::Test {
 protected:
  void SetUp() override {
    harness::ResetProcess();
    Fake.Files["a.txt"].Content = "0123456789";
    CommandState.SourceFileName = "a.txt";
  }

  bool Extract(bool from_beginning, std::int32_t byte_count) {
    CommandState.FromBeginning = from_beginning;
    CommandState.ByteCount = byte_count;
    bool extracted = ExtractPart();
    WritePendingOutput();
    return extracted;
  }

  std::string Part() {
    const ByteString& part = CommandState.PartBuffer;
    return std::string(part.Data, part.Length);
  }
};

TEST_F(ExtractTest, ReadsTheFirstOrTheLastBytes) {
  struct Case {
    bool FromBeginning;
    std::int32_t ByteCount;
    std::string Part;
  };
  for (const Case& c :
       {Case{true, 3, "012"}, Case{false, 3, "789"},
        Case{true, 10, "0123456789"}, Case{false, 10, "0123456789"},
        Case{true, 0, ""}, Case{false, 0, ""}}) {
    SCOPED_TRACE(std::to_string(c.FromBeginning) + " " +
                 std::to_string(c.ByteCount));
    SetUp();
    EXPECT_TRUE(Extract(c.FromBeginning, c.ByteCount));
    EXPECT_EQ(Part(), c.Part);
    EXPECT_EQ(Fake.Output, "");
    EXPECT_EQ(CommandState.SourceStream, platform::kNoFile);
  }
}

TEST_F(ExtractTest, APartLargerThanTheFileIsAReadFailure) {
  for (bool from_beginning : {true, false}) {
    SetUp();
    EXPECT_FALSE(Extract(from_beginning, 11));
    EXPECT_TRUE(CommandState.CommandFailed);
    EXPECT_EQ(Fake.Output, Printed(ReadFailure()));
  }
}

TEST_F(ExtractTest, MemoryThatCannotBeHadIsAReadFailure) {
  Fake.AllocationFails = true;
  EXPECT_FALSE(Extract(true, 3));
  EXPECT_TRUE(CommandState.CommandFailed);
  EXPECT_EQ(Fake.Output, Printed(ReadFailure()));
}

// A file without positions refuses every move. The part is taken from its
// start for "first", where the file stands anyway, and never for "last".
TEST_F(ExtractTest, ARefusedMoveFailsOnlyTheLastBytes) {
  struct Case {
    bool FromBeginning;
    bool Extracted;
    std::string Output;
  };
  for (const Case& c :
       {Case{true, true, ""}, Case{false, false, Printed(ReadFailure())}}) {
    SCOPED_TRACE(c.FromBeginning ? "first" : "last");
    SetUp();
    Fake.Files["a.txt"].HasPositions = false;
    EXPECT_EQ(Extract(c.FromBeginning, 3), c.Extracted);
    EXPECT_EQ(CommandState.CommandFailed, !c.Extracted);
    EXPECT_EQ(Fake.Output, c.Output);
    if (c.Extracted) {
      EXPECT_EQ(Part(), "012");
    }
  }
}

// The kernel took the exclusion back during the read: another process may
// have changed the file, so the bytes read are not known to be its content.
TEST_F(ExtractTest, AnExclusionTakenBackIsAReadFailure) {
  for (bool from_beginning : {true, false}) {
    SetUp();
    Fake.Files["a.txt"].ExclusionLapses = true;
    EXPECT_FALSE(Extract(from_beginning, 3));
    EXPECT_TRUE(CommandState.CommandFailed);
    EXPECT_EQ(Fake.Output, Printed(ReadFailure()));
    EXPECT_EQ(CommandState.SourceStream, platform::kNoFile);
  }
}

// A part for a new output stays in the source, which stays open for the
// file output to copy it; nothing of it is read.
TEST_F(ExtractTest, APartForANewOutputIsLeftInTheSource) {
  struct Case {
    bool FromBeginning;
    std::int32_t ByteCount;
    std::int64_t PartOffset;
  };
  for (const Case& c : {Case{true, 3, 0}, Case{false, 3, 7}, Case{false, 10, 0},
                        Case{false, 0, 10}}) {
    SCOPED_TRACE(std::to_string(c.FromBeginning) + " " +
                 std::to_string(c.ByteCount));
    SetUp();
    CommandState.WriteToFile = true;
    CommandState.OutputFileName = "new.dat";
    EXPECT_TRUE(Extract(c.FromBeginning, c.ByteCount));
    EXPECT_NE(CommandState.SourceStream, platform::kNoFile);
    EXPECT_EQ(CommandState.PartOffset, c.PartOffset);
    EXPECT_EQ(CommandState.PartBuffer.Length, 0u);
    EXPECT_EQ(Fake.BytesAllocated, 0u);
    EXPECT_EQ(Fake.Output, "");
    EXPECT_EQ(Fake.Files.count("new.dat"), 0u);
  }
}

// The part is read as for the screen, and the source closed, when the output
// exists and no aside file can be made for it (it may be the source itself,
// and is asked about first), when the system cannot copy between files, and
// when the source has no length that tells whether it holds the part (a
// device, a file of /proc).
TEST_F(ExtractTest, APartIsReadWhereItCannotBeLeftInTheSource) {
  struct Case {
    const char* Name;
    bool OutputExists;
    bool CopiesWithinSystem;
    bool HasPositions;
  };
  for (const Case& c : {Case{"existing output", true, true, true},
                        Case{"no copy", false, false, true},
                        Case{"no length", false, true, false}}) {
    SCOPED_TRACE(c.Name);
    SetUp();
    CommandState.WriteToFile = true;
    CommandState.OutputFileName = "out.dat";
    if (c.OutputExists) Fake.Files["out.dat"].Content = "old";
    Fake.MakesAsideFiles = false;
    Fake.CopiesWithinSystem = c.CopiesWithinSystem;
    Fake.Files["a.txt"].HasPositions = c.HasPositions;
    EXPECT_TRUE(Extract(true, 3));
    EXPECT_EQ(CommandState.PartRoute, Route::kThroughMemory);
    EXPECT_EQ(CommandState.OutputExists, c.OutputExists);
    EXPECT_EQ(Part(), "012");
    EXPECT_EQ(CommandState.SourceStream, platform::kNoFile);
  }
}

// A part read into memory is read in pieces, and a lost exclusion stops the
// read at the end of the piece after which it was found lost.
TEST_F(ExtractTest, ALongReadGoesInPiecesAndStopsAtALostExclusion) {
  const std::size_t size = 5 << 20;
  Fake.Files["a.txt"].Content = std::string(size, 'x');
  EXPECT_TRUE(Extract(true, static_cast<std::int32_t>(size)));
  EXPECT_EQ(Part(), std::string(size, 'x'));
  SetUp();
  Fake.Files["a.txt"].Content = std::string(size, 'x');
  Fake.Files["a.txt"].ExclusionLapses = true;
  EXPECT_FALSE(Extract(true, static_cast<std::int32_t>(size)));
  EXPECT_EQ(Fake.OpenFiles.at(0).Position, std::size_t{1} << 20);
}

// A source shorter than the part fails before any output exists.
TEST_F(ExtractTest, APartLargerThanTheSourceFailsBeforeANewOutputIsMade) {
  for (bool from_beginning : {true, false}) {
    SetUp();
    CommandState.WriteToFile = true;
    CommandState.OutputFileName = "new.dat";
    EXPECT_FALSE(Extract(from_beginning, 11));
    EXPECT_TRUE(CommandState.CommandFailed);
    EXPECT_EQ(Fake.Output, Printed(ReadFailure()));
    EXPECT_EQ(CommandState.SourceStream, platform::kNoFile);
    EXPECT_EQ(Fake.Files.count("new.dat"), 0u);
  }
}

TEST_F(ExtractTest, AFileHeldOpenElsewhereCannotBeOpened) {
  Fake.Files["a.txt"].HeldOpen = true;
  EXPECT_FALSE(Extract(true, 3));
  EXPECT_EQ(Fake.Output, Printed(OpenFailure("a.txt")));
}

}  // namespace
