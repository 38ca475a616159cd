// Tests of the command parser over the fake platform: the fields it fills and
// the message of every check that fails.

#include "command/parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "command/command_state.h"
#include "command/line_console.h"
#include "test/fake_platform.h"
#include "test/program_texts.h"
#include "test/run_program.h"

namespace {

using fake::Fake;

// Feeds whole commands to ParseCommand and checks both results of a parse: the fields left in
// CommandState and the text that reached Fake.Output. Parse stores the command, runs the parser
// and flushes the console. Two tables cover accepted and refused commands, and a last test looks
// at the fields after a parse that stopped halfway. Output and fields outlive a parse, so the
// table loops call SetUp again before each case.
class ParserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    harness::ResetProcess();
    Fake.Files["a.txt"].Content = "abc";
    Fake.Files["in.dat"].Content = "abc";
    Fake.Files["C:\\My Files\\log.txt"].Content = "abc";
    // This entry and the next two are present in the fake but must not pass as a source: a folder,
    // a file without a DOS time and a stream. The refused commands expect "does not exist" for
    // each.
    Fake.Files["dir"].IsDirectory = true;
    Fake.Files["old.txt"].HasDosTime = false;
    Fake.Files["a.txt:notes"].IsStream = true;
    // Starting from true, a "last" command has to change the field, so a false seen later comes
    // from ParseDirection.
    CommandState.FromBeginning = true;
  }

  // Parses the command and returns what it printed.
  std::string Parse(const std::string& command) {
    CommandState.CommandText = command;
    ParseCommand();
    // Messages stay in the console's buffer unless output is a character device, so without this
    // call Fake.Output could still lack them.
    WritePendingOutput();
    return Fake.Output;
  }
};

// One command with the fields it must leave. OutputFileName is empty for "read", even with "to
// b.txt" behind the source, because ParseCommand returns before it looks at those words.
struct AcceptedCase {
  std::string Command;
  bool WriteToFile;
  bool FromBeginning;
  double Amount;
  std::int32_t ByteCount;
  std::string SourceFileName;
  std::string OutputFileName;
};

TEST_F(ParserTest, AcceptedCommandsFillTheFieldsAndPrintNothing) {
  // The quoted " 10 " stays one token and is trimmed to 10 in repeated passes. An unquoted name
  // ends at its space, so C:\My Files\b.txt gives C:\My and the rest is ignored. In the quoted
  // log.txt command the trim of the whole text already removes the closing quote; the opening one
  // alone holds the name together up to the end. The amount -0.4 rounds to 0 and so is in range.
  const std::vector<AcceptedCase> cases = {
      {"read first 10 bytes of a.txt", false, true, 10, 10, "a.txt", ""},
      {"READ First 10 KB of a.txt", false, true, 10, 10000, "a.txt", ""},
      {"Write LAST 1.5 Mb OF in.dat To out.dat", true, false, 1.5, 1500000,
       "in.dat", "out.dat"},
      {"read first \" 10 \" bytes of a.txt", false, true, 10, 10, "a.txt", ""},
      {"read first 10 bytes of a.txt to b.txt", false, true, 10, 10, "a.txt",
       ""},
      {"write first 10 bytes of a.txt to b.txt c.txt", true, true, 10, 10,
       "a.txt", "b.txt"},
      {"write first 10 bytes of a.txt to C:\\My Files\\b.txt", true, true, 10,
       10, "a.txt", "C:\\My"},
      {"read last 100 bytes of \"C:\\My Files\\log.txt\"", false, false, 100,
       100, "C:\\My Files\\log.txt", ""},
      {"read first -0.4 bytes of a.txt", false, true, -0.4, 0, "a.txt", ""},
      {"read first 2147483647 bytes of a.txt", false, true, 2147483647,
       2147483647, "a.txt", ""},
  };
  for (const AcceptedCase& c : cases) {
    SCOPED_TRACE(c.Command);
    // Without a new start, the "out.dat" of a "write" case would still be in OutputFileName when
    // the following "read" case expects it empty.
    SetUp();
    EXPECT_EQ(Parse(c.Command), "");
    EXPECT_FALSE(CommandState.CommandFailed);
    EXPECT_EQ(CommandState.WriteToFile, c.WriteToFile);
    EXPECT_EQ(CommandState.FromBeginning, c.FromBeginning);
    EXPECT_EQ(CommandState.Amount, c.Amount);
    EXPECT_EQ(CommandState.ByteCount, c.ByteCount);
    EXPECT_EQ(CommandState.SourceFileName, c.SourceFileName);
    EXPECT_EQ(CommandState.OutputFileName, c.OutputFileName);
  }
}

struct RefusedCase {
  std::string Command;
  Lines Printed;
};

TEST_F(ParserTest, EachFailedCheckPrintsItsMessage) {
  // Several cases fix the order of the checks: -1 bytes of missing.txt is a bad amount, and
  // missing.txt followed by "into" is a missing source. 2147.483648 MB is 2147483648 bytes, one
  // above the limit. Verbs and units come back in lower case, but "TEN" as typed. Byte C9 is
  // outside A to Z and stays; its literal is split because "ad" would be read as more hex digits.
  const std::vector<RefusedCase> cases = {
      {"reed first 10 bytes of a.txt", UnknownCommand("reed")},
      {"REED", UnknownCommand("reed")},
      {"   ", UnknownCommand("")},
      {"\"\" \"\"", UnknownCommand("")},
      {" help", UnknownCommand("help")},
      {"help me", UnknownCommand("help")},
      {"read.", UnknownCommand("read.")},
      {"R\xC9\x41\x44", UnknownCommand("r\xC9"
                                       "ad")},
      {"read", BadDirection()},
      {"read middle 10 bytes", BadDirection()},
      {"read first", BadNumber("")},
      {"read first TEN bytes of a.txt", BadNumber("TEN")},
      {"read first 1,5 bytes of a.txt", BadNumber("1,5")},
      {"read first 1e400 bytes of a.txt", BadNumber("1e400")},
      {"read first 10", BadUnit("")},
      {"read first 10 KiB of a.txt", BadUnit("kib")},
      {"read first 10 k of a.txt", BadUnit("k")},
      {"read first -1 bytes of a.txt", BadAmount()},
      {"read first 2147483648 bytes of a.txt", BadAmount()},
      {"read first 2147.483648 MB of a.txt", BadAmount()},
      {"read first 1e19 bytes of a.txt", BadAmount()},
      {"read first -1 bytes of missing.txt", BadAmount()},
      {"read first 10 bytes", BadCommand()},
      {"read first 10 bytes from a.txt", BadCommand()},
      {"read first 10 bytes of", MissingSource("")},
      {"read first 10 bytes of missing.txt", MissingSource("missing.txt")},
      {"read first 10 bytes of dir", MissingSource("dir")},
      {"read first 10 bytes of old.txt", MissingSource("old.txt")},
      // A stream of a file is no entry of a folder.
      {"read first 10 bytes of a.txt:notes", MissingSource("a.txt:notes")},
      {"read last 100 bytes of C:\\My Files\\log.txt", MissingSource("C:\\My")},
      {"write first 10 bytes of missing.txt into out.dat",
       MissingSource("missing.txt")},
      {"write first 10 bytes of a.txt", BadCommand()},
      {"write first 10 bytes of a.txt into b.txt", BadCommand()},
      {"write first 10 bytes of a.txt to", NoOutputFile()},
      {"write first 10 bytes of a.txt to \"\"", NoOutputFile()},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.Command);
    SetUp();
    // The whole output is compared, so a second message after the first failed check would fail
    // the case.
    EXPECT_EQ(Parse(c.Command), Printed(c.Printed));
    EXPECT_TRUE(CommandState.CommandFailed);
  }
}

TEST_F(ParserTest, ARefusedAmountLeavesTheFieldsOfLaterStepsAlone) {
  // "ten" is refused at the third step, when verb and direction are already stored. ParseCommand
  // does not clear the other fields itself, so those checked below still hold their values from
  // the reset.
  Parse("write last ten bytes of a.txt to b.txt");
  EXPECT_TRUE(CommandState.WriteToFile);
  EXPECT_FALSE(CommandState.FromBeginning);
  EXPECT_EQ(CommandState.Amount, 0);
  EXPECT_EQ(CommandState.ByteCount, 0);
  EXPECT_EQ(CommandState.SourceFileName, "");
}

}  // namespace
