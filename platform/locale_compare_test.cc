// Tests of the comparison under the user's locale: letter case aside, the
// two texts must be equal over their full lengths.

#include "platform/locale_compare.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(EqualIgnoringCaseTest, ComparesWholeTextsApartFromCase) {
  struct Case {
    std::string First;
    bool Equal;
  };
  for (const Case& c : {
           Case{"help", true},
           Case{"HELP", true},
           Case{"Help", true},
           Case{"hElP", true},
           Case{"help ", false},
           Case{" help", false},
           Case{"\"help\"", false},
           Case{"hel", false},
           Case{"helpme", false},
           Case{"help me", false},
           Case{"", false},
           Case{"hepl", false},
       }) {
    SCOPED_TRACE("[" + c.First + "]");
    EXPECT_EQ(platform::EqualIgnoringCase(c.First, "help"), c.Equal);
    EXPECT_EQ(platform::EqualIgnoringCase("help", c.First), c.Equal);
  }
}

TEST(EqualIgnoringCaseTest, EmptyTextsAreEqual) {
  EXPECT_TRUE(platform::EqualIgnoringCase("", ""));
}

}  // namespace
