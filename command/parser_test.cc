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
#include "test/run_program.h"

namespace {

using fake::Fake;

class ParserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    harness::ResetProcess();
    Fake.Files["a.txt"].Content = "abc";
    Fake.Files["in.dat"].Content = "abc";
    Fake.Files["C:\\My Files\\log.txt"].Content = "abc";
    Fake.Files["dir"].IsDirectory = true;
    Fake.Files["old.txt"].HasDosTime = false;
    Fake.Files["a.txt:notes"].IsStream = true;
    CommandState.FromBeginning = true;
  }

  // Parses the command and returns what it printed.
  std::string Parse(const std::string& command) {
    CommandState.CommandText = command;
    ParseCommand();
    WritePendingOutput();
    return Fake.Output;
  }
};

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
  std::string Printed;
};

const char kDirectionMessage[] =
    "Bad command: 2nd parameter has to determine wheter to read from the "
    "beginning\r\n"
    "or the end of the file (type \"first\" or \"last\"). Enter HELP for "
    "help.\r\n";
const char kBadCommand[] = "Bad command. Enter HELP for help.\r\n";
const char kRangeMessage[] =
    "Bad amount: the part has to be from 0 to 2147483647 Bytes. Enter HELP "
    "for help.\r\n";

std::string BadNumber(const std::string& token) {
  return "\"" + token +
         "\" is a bad number. Use only numbers and points as decimal "
         "point.\r\nEnter HELP for help.\r\n";
}

TEST_F(ParserTest, EachFailedCheckPrintsItsMessage) {
  const std::vector<RefusedCase> cases = {
      {"reed first 10 bytes of a.txt",
       "Unknown command: reed  Enter HELP for help\r\n"},
      {"REED", "Unknown command: reed  Enter HELP for help\r\n"},
      {"   ", "Unknown command:   Enter HELP for help\r\n"},
      {"\"\" \"\"", "Unknown command:   Enter HELP for help\r\n"},
      {" help", "Unknown command: help  Enter HELP for help\r\n"},
      {"help me", "Unknown command: help  Enter HELP for help\r\n"},
      {"read.", "Unknown command: read.  Enter HELP for help\r\n"},
      {"R\xC9\x41\x44",
       "Unknown command: r\xC9"
       "ad  Enter HELP for help\r\n"},
      {"read", kDirectionMessage},
      {"read middle 10 bytes", kDirectionMessage},
      {"read first", BadNumber("")},
      {"read first TEN bytes of a.txt", BadNumber("TEN")},
      {"read first 1,5 bytes of a.txt", BadNumber("1,5")},
      {"read first 1e400 bytes of a.txt", BadNumber("1e400")},
      {"read first 10",
       "Bad unit: \"\" is not a valid unit. Enter HELP for help.\r\n"},
      {"read first 10 KiB of a.txt",
       "Bad unit: \"kib\" is not a valid unit. Enter HELP for help.\r\n"},
      {"read first 10 k of a.txt",
       "Bad unit: \"k\" is not a valid unit. Enter HELP for help.\r\n"},
      {"read first -1 bytes of a.txt", kRangeMessage},
      {"read first 2147483648 bytes of a.txt", kRangeMessage},
      {"read first 2147.483648 MB of a.txt", kRangeMessage},
      {"read first 1e19 bytes of a.txt", kRangeMessage},
      {"read first -1 bytes of missing.txt", kRangeMessage},
      {"read first 10 bytes", kBadCommand},
      {"read first 10 bytes from a.txt", kBadCommand},
      {"read first 10 bytes of", "Source File \"\" does not exist.\r\n"},
      {"read first 10 bytes of missing.txt",
       "Source File \"missing.txt\" does not exist.\r\n"},
      {"read first 10 bytes of dir", "Source File \"dir\" does not exist.\r\n"},
      {"read first 10 bytes of old.txt",
       "Source File \"old.txt\" does not exist.\r\n"},
      // A stream of a file is no entry of a folder.
      {"read first 10 bytes of a.txt:notes",
       "Source File \"a.txt:notes\" does not exist.\r\n"},
      {"read last 100 bytes of C:\\My Files\\log.txt",
       "Source File \"C:\\My\" does not exist.\r\n"},
      {"write first 10 bytes of missing.txt into out.dat",
       "Source File \"missing.txt\" does not exist.\r\n"},
      {"write first 10 bytes of a.txt", kBadCommand},
      {"write first 10 bytes of a.txt into b.txt", kBadCommand},
      {"write first 10 bytes of a.txt to",
       "No output file given! Enter HELP for help.\r\n"},
      {"write first 10 bytes of a.txt to \"\"",
       "No output file given! Enter HELP for help.\r\n"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.Command);
    SetUp();
    EXPECT_EQ(Parse(c.Command), c.Printed);
    EXPECT_TRUE(CommandState.CommandFailed);
  }
}

TEST_F(ParserTest, ARefusedAmountLeavesTheFieldsOfLaterStepsAlone) {
  Parse("write last ten bytes of a.txt to b.txt");
  EXPECT_TRUE(CommandState.WriteToFile);
  EXPECT_FALSE(CommandState.FromBeginning);
  EXPECT_EQ(CommandState.Amount, 0);
  EXPECT_EQ(CommandState.ByteCount, 0);
  EXPECT_EQ(CommandState.SourceFileName, "");
}

}  // namespace
