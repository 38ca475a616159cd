// Tests of the screen pager over the fake platform: the cut into lines of 79
// bytes and pages of 24 lines, the question before the first page and after
// every page, the two ways to abort with what each prints and counts, and the
// blanking of control bytes.

#include "transfer/pager.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "command/byte_string.h"
#include "command/command_state.h"
#include "platform/console.h"
#include "test/counting_text.h"
#include "test/fake_platform.h"
#include "test/program_texts.h"
#include "test/run_program.h"

namespace {

using fake::Fake;

// Stands in the transcript wherever the pager waited for an answer.
const char kAnswer[] = "<answer>";

// The lengths of the lines of one page.
using Page = std::vector<std::size_t>;
const Page kFullPage(24, 79);

// The lines of `pages` taken in order from the front of `shown`, each page
// followed by its question.
std::string Pages(const std::string& shown, const std::vector<Page>& pages) {
  std::string printed;
  std::size_t from = 0;
  for (const Page& page : pages) {
    for (std::size_t length : page) {
      printed += shown.substr(from, length) + "\r\n";
      from += length;
    }
    printed += kAnswer;
  }
  return printed;
}

std::string CountLine(std::size_t count) {
  return Printed(BytesPrinted(count));
}

// The output with kAnswer wherever the pager read input.
std::string Transcript() {
  std::string transcript;
  std::size_t from = 0;
  for (std::size_t at : Fake.OutputLengthAtReads) {
    transcript += Fake.Output.substr(from, at - from) + kAnswer;
    from = at;
  }
  return transcript + Fake.Output.substr(from);
}

class PagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    harness::ResetProcess();
    // Every line reaches the output as it is printed, so the transcript shows
    // where each question falls.
    Fake.OutputType = platform::OutputType::kCharacterDevice;
  }

  // Puts the part in PartBuffer as part extraction leaves it.
  static void SetPart(const std::string& part) {
    ASSERT_TRUE(SizeByteString(&CommandState.PartBuffer, part.size()));
    if (!part.empty()) {
      std::memcpy(CommandState.PartBuffer.Data, part.data(), part.size());
    }
    CommandState.ByteCount = static_cast<std::int32_t>(part.size());
  }

  // Shows the part with one line of input for each answer and returns the
  // transcript. A further line is there to be read, and must not be.
  static std::string Show(const std::string& part,
                          const std::vector<std::string>& answers) {
    SetPart(part);
    for (const std::string& answer : answers) {
      Fake.InputChunks.push_back(answer + "\n");
    }
    Fake.InputChunks.push_back("unread\n");
    PrintPartToScreen();
    EXPECT_EQ(Fake.NextChunk, answers.size());
    return Transcript();
  }
};

TEST_F(PagerTest, CutsThePartIntoLinesOf79BytesAndPagesOf24Lines) {
  struct Case {
    std::size_t Size;
    std::vector<Page> Pages;
  };
  Page short_page(23, 79);
  short_page.push_back(78);
  for (const Case& c :
       {Case{0, {}}, Case{1, {{1}}}, Case{78, {{78}}}, Case{79, {{79}}},
        Case{80, {{79, 1}}}, Case{100, {{79, 21}}}, Case{1895, {short_page}},
        Case{1896, {kFullPage}}, Case{1897, {kFullPage, {1}}},
        Case{2 * 1896 + 79, {kFullPage, kFullPage, {79}}}}) {
    SCOPED_TRACE(c.Size);
    SetUp();
    const std::string part = CountingText(c.Size);
    // An empty answer goes on, at the first question and after every page.
    const std::vector<std::string> answers(c.Pages.size() + 1, "");
    EXPECT_EQ(Show(part, answers), kPagerAnnouncement + std::string(kAnswer) +
                                       Pages(part, c.Pages) +
                                       CountLine(c.Size));
    EXPECT_EQ(CommandState.PartBuffer.Length, 0u);
  }
}

// The count is that of the bytes on the pages shown before the abort, the
// last page included; an abort at the first question prints no count.
TEST_F(PagerTest, AbortStopsTheOutputAndCountsWhatWasShown) {
  struct Case {
    const char* Name;
    std::size_t Size;
    std::vector<std::string> Answers;
    std::vector<Page> PagesShown;
    std::string End;
  };
  for (const Case& c : {Case{"AtTheFirstQuestion",
                             5000,
                             {"abort"},
                             {},
                             Printed(AbortedBeforeStart())},
                        Case{"AfterTheFirstPage",
                             5000,
                             {"", "abort"},
                             {kFullPage},
                             Printed(AbortedByUser()) + CountLine(1896)},
                        Case{"AfterTheSecondPage",
                             5000,
                             {"", "", "abort"},
                             {kFullPage, kFullPage},
                             Printed(AbortedByUser()) + CountLine(3792)},
                        Case{"AfterTheLastPage",
                             100,
                             {"", "abort"},
                             {{79, 21}},
                             Printed(AbortedByUser()) + CountLine(100)},
                        Case{"AtTheFirstQuestionOfAnEmptyPart",
                             0,
                             {"abort"},
                             {},
                             Printed(AbortedBeforeStart())}}) {
    SCOPED_TRACE(c.Name);
    SetUp();
    const std::string part = CountingText(c.Size);
    EXPECT_EQ(Show(part, c.Answers), kPagerAnnouncement + std::string(kAnswer) +
                                         Pages(part, c.PagesShown) + c.End);
  }
}

TEST_F(PagerTest, AnAbortAfterAPageEmptiesThePart) {
  Show(CountingText(5000), {"", "abort"});
  EXPECT_EQ(CommandState.PartBuffer.Length, 0u);
}

TEST_F(PagerTest, OnlyTheWordAbortAborts) {
  struct Case {
    std::string Answer;
    bool Aborts;
  };
  for (const Case& c :
       {Case{"abort", true}, Case{"ABORT", true}, Case{"  AbOrT  ", true},
        Case{"\"abort\"", true}, Case{"abort now", false}, Case{"a", false},
        Case{"", false}, Case{"abort\t", false}}) {
    SCOPED_TRACE(c.Answer);
    SetUp();
    std::string first_question = kPagerAnnouncement + std::string(kAnswer);
    if (c.Aborts) {
      EXPECT_EQ(Show("abc", {c.Answer}),
                first_question + Printed(AbortedBeforeStart()));
    } else {
      EXPECT_EQ(Show("abc", {c.Answer, ""}),
                first_question + "abc\r\n" + kAnswer + CountLine(3));
    }
  }
}

// At the end of input every answer is empty: the pages follow one another,
// and every byte is counted.
TEST_F(PagerTest, AtTheEndOfInputEveryPageIsShown) {
  const std::string part = CountingText(5000);
  SetPart(part);
  PrintPartToScreen();
  std::string expected = kPagerAnnouncement;
  for (std::size_t from = 0; from < part.size(); from += 79) {
    expected += part.substr(from, 79) + "\r\n";
  }
  EXPECT_EQ(Fake.Output, expected + CountLine(5000));
}

// Every byte value once, in order: 0 to 31 become spaces, 127 to 255 stay.
TEST_F(PagerTest, ControlBytesAreShownAsSpacesAndNoOtherByteChanges) {
  std::string part;
  std::string shown;
  for (int value = 0; value < 256; ++value) {
    part += static_cast<char>(value);
    shown += value < 32 ? ' ' : static_cast<char>(value);
  }
  EXPECT_EQ(Show(part, {"", ""}), kPagerAnnouncement + std::string(kAnswer) +
                                      Pages(shown, {{79, 79, 79, 19}}) +
                                      CountLine(256));
}

TEST_F(PagerTest, APartOfLineBreaksIsShownAsLinesOfSpaces) {
  std::string part;
  for (int pair = 0; pair < 50; ++pair) part += "\r\n";
  EXPECT_EQ(Show(part, {"", ""}), kPagerAnnouncement + std::string(kAnswer) +
                                      std::string(79, ' ') + "\r\n" +
                                      std::string(21, ' ') + "\r\n" + kAnswer +
                                      CountLine(100));
}

TEST_F(PagerTest, BlankControlCharsChangesOnlyBytesBelow32) {
  std::string part;
  for (int value = 255; value >= 0; --value) part += static_cast<char>(value);
  SetPart(part);
  BlankControlChars();
  const ByteString& blanked = CommandState.PartBuffer;
  ASSERT_EQ(blanked.Length, 256u);
  for (std::size_t index = 0; index < 256; ++index) {
    unsigned char value = static_cast<unsigned char>(part[index]);
    EXPECT_EQ(static_cast<unsigned char>(blanked.Data[index]),
              value < 32 ? ' ' : value)
        << "byte " << static_cast<int>(value);
  }
}

TEST_F(PagerTest, BlankControlCharsLeavesAnEmptyPartAlone) {
  SetPart("");
  BlankControlChars();
  EXPECT_EQ(CommandState.PartBuffer.Length, 0u);
  EXPECT_EQ(CommandState.PartBuffer.Data, nullptr);
}

}  // namespace
