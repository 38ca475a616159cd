// Tests of the progress line over the fake platform: its text at every width
// and for every kind of figure, when it shows and how often over the fake's
// clock, and that a read, a copy and a failed read of a whole run show it
// and erase it before their message.

#include "transfer/progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "test/fake_platform.h"
#include "test/program_texts.h"
#include "test/run_program.h"

namespace {

using fake::Fake;

constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();

TEST(ProgressTextTest, GivesTheFiguresInTheUnitsOfTheCommands) {
  struct Case {
    std::int64_t Done;
    std::int64_t Total;
    double Seconds;
    std::string Text;
  };
  for (const Case& c : {
           // The unit of the amount suits the part, that of the rate the
           // rate; both are rounded down, the time left up.
           Case{500000000, 2000000000, 10,
                "500.0 of 2000.0 MB  25%  50.0 MB/s  0:30 left"},
           Case{1234567, 5000000, 2,
                "1234.5 of 5000.0 KB  24%  617.2 KB/s  0:07 left"},
           Case{1000, 5000, 4,
                "1000 of 5000 Bytes  20%  250 Bytes/s  0:16 left"},
           Case{1999999999, 2000000000, 40,
                "1999.9 of 2000.0 MB  99%  49.9 MB/s  0:01 left"},
           Case{2000000000, 2000000000, 40,
                "2000.0 of 2000.0 MB  100%  50.0 MB/s  0:00 left"},
           // Hours, with the minutes in two digits.
           Case{1000000, 2000000000, 10,
                "1.0 of 2000.0 MB  0%  100.0 KB/s  5:33:10 left"},
           Case{1000000, 3606000000, 1,
                "1.0 of 3606.0 MB  0%  1000.0 KB/s  1:00:05 left"},
           // Nothing done yet, or no time told: no rate and no time left.
           Case{0, 2000000000, 5, "0.0 of 2000.0 MB  0%"},
           Case{5, 10, 0, "5 of 10 Bytes  50%"},
           Case{5, 10, -1, "5 of 10 Bytes  50%"},
           Case{0, 0, 2, "0 of 0 Bytes  100%"},
           // A time left beyond 100 hours is too far off to tell.
           Case{1, 2000000000, 100, "0.0 of 2000.0 MB  0%  0 Bytes/s"},
           // The largest figures: the share stays below 100% until the
           // last byte, and a rate beyond reason is capped.
           Case{kLargest - 1, kLargest, 1e6,
                "9223372036854.7 of 9223372036854.7 MB  99%  9223372.0 MB/s  "
                "0:01 left"},
           Case{2000000000, 2000000000, 1e-12,
                "2000.0 of 2000.0 MB  100%  1000000000000.0 MB/s  0:00 left"},
           // Figures out of range are taken to the nearest end.
           Case{-5, 100, 2, "0 of 100 Bytes  0%"},
           Case{200, 100, 2, "100 of 100 Bytes  100%  50 Bytes/s  0:00 left"},
       }) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(ProgressText(c.Done, c.Total, c.Seconds, 200), c.Text);
  }
}

// The pieces go as the width shrinks, the rate first and the percentage
// last; below its width there is no line at all.
TEST(ProgressTextTest, FitsTheWidth) {
  struct Case {
    int Width;
    std::string Text;
  };
  for (const Case& c : {
           Case{200, "500.0 of 2000.0 MB  25%  50.0 MB/s  0:30 left"},
           Case{45, "500.0 of 2000.0 MB  25%  50.0 MB/s  0:30 left"},
           Case{44, "500.0 of 2000.0 MB  25%  0:30 left"},
           Case{34, "500.0 of 2000.0 MB  25%  0:30 left"},
           Case{33, "25%  0:30 left"},
           Case{14, "25%  0:30 left"},
           Case{13, "25%"},
           Case{3, "25%"},
           Case{2, ""},
           Case{1, ""},
           Case{0, ""},
           Case{-1, ""},
       }) {
    SCOPED_TRACE(c.Width);
    std::string text = ProgressText(500000000, 2000000000, 10, c.Width);
    EXPECT_EQ(text, c.Text);
    EXPECT_LE(static_cast<int>(text.size()), std::max(c.Width, 0));
  }
}

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override { harness::ResetProcess(); }
};

// Each step sets the clock and the terminal, then reports the bytes done;
// the line is asked for at the steps marked so, and erased as often as told
// by the end of the step, and by the end of the work.
TEST_F(ProgressTest, ShowsAfterASecondOnAForegroundTerminalFourTimesASecond) {
  struct Step {
    double Clock;
    int Width;
    bool Shows;
    std::size_t Erasures;
  };
  struct Case {
    const char* Name;
    bool Refused;
    std::vector<Step> Steps;
    std::size_t Erasures;
  };
  for (const Case& c : {
           Case{"quick work",
                false,
                {{0.5, 80, false, 0}, {1.0, 80, false, 0}},
                0},
           Case{"long work",
                false,
                {{0.5, 80, false, 0},
                 {1.01, 80, true, 0},
                 {1.2, 80, false, 0},
                 {1.26, 80, false, 0},
                 {1.27, 80, true, 0},
                 {1.5, 80, false, 0},
                 {1.53, 80, true, 0},
                 {9, 80, true, 0}},
                1},
           Case{"no terminal",
                false,
                {{1.5, 0, false, 0}, {2, 0, false, 0}, {3, 0, false, 0}},
                0},
           // The background may not know where the cursor stands: the line
           // is given up without an erasure.
           Case{"sent to the background",
                false,
                {{1.5, 80, true, 0}, {2, 0, false, 0}, {2.5, 0, false, 0}},
                0},
           Case{"back in the foreground",
                false,
                {{1.5, 0, false, 0}, {2, 80, true, 0}, {2.5, 80, true, 0}},
                1},
           Case{"too narrow for the percentage",
                false,
                {{1.5, 3, false, 0},
                 {2, 4, true, 0},
                 {2.5, 3, false, 1},
                 {3, 4, true, 1}},
                2},
           Case{"standard error refuses the line",
                true,
                {{1.5, 80, true, 0}, {2, 80, false, 0}, {3, 80, false, 0}},
                1},
       }) {
    SCOPED_TRACE(c.Name);
    SetUp();
    Fake.ProgressLineRefused = c.Refused;
    StartProgress(1000);
    std::size_t lines = 0;
    for (const Step& step : c.Steps) {
      SCOPED_TRACE(step.Clock);
      Fake.Clock = step.Clock;
      Fake.ErrorTerminalWidth = step.Width;
      AdvanceProgress(100);
      EXPECT_EQ(Fake.ProgressLines.size(), lines + (step.Shows ? 1 : 0));
      EXPECT_EQ(Fake.OutputLengthAtErasures.size(), step.Erasures);
      lines = Fake.ProgressLines.size();
    }
    EndProgress();
    EXPECT_EQ(Fake.OutputLengthAtErasures.size(), c.Erasures);
    EXPECT_FALSE(Fake.ProgressLineShown);
  }
}

// The figures are those since the start, and the line stays a column
// narrower than the terminal.
TEST_F(ProgressTest,
       TellsTheWorkSinceItsStartOneColumnNarrowerThanTheTerminal) {
  Fake.Clock = 30;
  StartProgress(2000000000);
  Fake.Clock = 40;
  Fake.ErrorTerminalWidth = 46;
  AdvanceProgress(500000000);
  Fake.Clock = 41;
  Fake.ErrorTerminalWidth = 45;
  AdvanceProgress(550000000);
  EXPECT_EQ(
      Fake.ProgressLines,
      (std::vector<std::string>{"500.0 of 2000.0 MB  25%  50.0 MB/s  0:30 left",
                                "550.0 of 2000.0 MB  27%  0:29 left"}));
}

// A new piece of work starts with no line: the quiet second counts again.
TEST_F(ProgressTest, EachPieceOfWorkStartsQuiet) {
  Fake.ErrorTerminalWidth = 80;
  StartProgress(1000);
  Fake.Clock = 2;
  AdvanceProgress(100);
  StartProgress(1000);
  EXPECT_EQ(Fake.OutputLengthAtErasures.size(), 1u);
  Fake.Clock = 2.5;
  AdvanceProgress(100);
  EXPECT_EQ(Fake.ProgressLines.size(), 1u);
  EndProgress();
  AdvanceProgress(200);
  EXPECT_EQ(Fake.ProgressLines.size(), 1u);
  EXPECT_EQ(Fake.OutputLengthAtErasures.size(), 1u);
}

// Whole runs, whose work takes two seconds at each look at the clock: the
// line is shown during the read or the copy, and erased before the first
// message that follows, even a failure's. Standard output is a terminal, so
// that each message reaches it when it is printed.
class ProgressRunTest : public ProgressTest {
 protected:
  void SetUp() override {
    ProgressTest::SetUp();
    Fake.OutputType = platform::OutputType::kCharacterDevice;
    Fake.ErrorTerminalWidth = 80;
    Fake.ClockStep = 2;
    Fake.Files["a.txt"].Content = "0123456789";
  }
};

// A copy that the system refuses goes through memory: a read, then a write,
// each with a line of its own.
TEST_F(ProgressRunTest, TheReadAndTheCopyShowTheLineUntilTheirMessage) {
  struct Case {
    const char* Command;
    bool CopyRefused;
    std::string FirstPrinted;
    std::size_t Erasures;
  };
  for (const Case& c : {
           Case{"write first 3 Bytes of a.txt to out.dat", false,
                Printed(Done()), 1},
           Case{"write last 3 Bytes of a.txt to out.dat", true, Printed(Done()),
                2},
           Case{"read first 3 Bytes of a.txt", false, kPagerAnnouncement, 1},
       }) {
    SCOPED_TRACE(c.Command);
    SetUp();
    Fake.CopyRefused = c.CopyRefused;
    EXPECT_EQ(harness::RunToEnd({c.Command}), 0);
    EXPECT_EQ(Fake.Output.substr(0, c.FirstPrinted.size()), c.FirstPrinted);
    ASSERT_FALSE(Fake.ProgressLines.empty());
    EXPECT_EQ(Fake.ProgressLines.back().substr(0, 18), "3 of 3 Bytes  100%");
    EXPECT_EQ(Fake.OutputLengthAtErasures,
              std::vector<std::size_t>(c.Erasures, 0));
    EXPECT_FALSE(Fake.ProgressLineShown);
  }
}

// The read of 11 bytes from a file of 10 shows the line after its one piece,
// which comes up short.
TEST_F(ProgressRunTest, AFailedReadErasesTheLineBeforeItsMessage) {
  EXPECT_EQ(harness::RunToEnd({"read first 11 Bytes of a.txt"}), 0);
  EXPECT_EQ(Fake.Output, Printed(ReadFailure()));
  ASSERT_EQ(Fake.ProgressLines.size(), 1u);
  EXPECT_EQ(Fake.ProgressLines[0].substr(0, 19), "10 of 11 Bytes  90%");
  EXPECT_EQ(Fake.OutputLengthAtErasures, std::vector<std::size_t>{0});
}

// Standard error that is no terminal gets nothing, however long the work.
TEST_F(ProgressRunTest, NoTerminalGetsNoLine) {
  Fake.ErrorTerminalWidth = 0;
  EXPECT_EQ(harness::RunToEnd({"write first 3 Bytes of a.txt to out.dat"}), 0);
  EXPECT_EQ(Fake.Output, Printed(Done()));
  EXPECT_TRUE(Fake.ProgressLines.empty());
  EXPECT_TRUE(Fake.OutputLengthAtErasures.empty());
}

}  // namespace
