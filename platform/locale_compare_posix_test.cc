// Tests of the comparison under the user's locale on POSIX, with a UTF-8
// locale: characters of several bytes are compared as characters, so that
// texts of different lengths in bytes may still be equal, and a text that
// does not decode is equal to nothing.

#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>

#include <string>

#include "platform/locale_compare.h"

namespace {

class PosixLocaleCompareTest : public ::testing::Test {
 protected:
  void SetUp() override {
    locale_t utf8 =
        newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (utf8 == static_cast<locale_t>(0)) {
      GTEST_SKIP() << "the locale C.UTF-8 is not installed";
    }
    freelocale(utf8);
    const char* setting = getenv("LC_ALL");
    had_setting_ = setting != nullptr;
    if (had_setting_) saved_setting_ = setting;
    ASSERT_EQ(setenv("LC_ALL", "C.UTF-8", 1), 0);
  }

  void TearDown() override {
    if (had_setting_) {
      setenv("LC_ALL", saved_setting_.c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
  }

  bool had_setting_ = false;
  std::string saved_setting_;
};

TEST_F(PosixLocaleCompareTest, ComparesCharactersOfTheUsersLocale) {
  struct Case {
    std::string First;
    std::string Second;
    bool Equal;
  };
  for (const Case& c : {
           Case{"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", true},  // ÉTÉ, été
           Case{"\xC3\xA9", "e", false},                          // é, e
           // The Kelvin sign, three bytes, is a capital k.
           Case{"\xE2\x84\xAA", "k", true},
           Case{"HELP", "help", true},
           // Bytes that are no character of the locale.
           Case{"\xFF", "\xFF", false},
           Case{"help\xC3", "help\xC3", false},
       }) {
    SCOPED_TRACE("[" + c.First + "] [" + c.Second + "]");
    EXPECT_EQ(platform::EqualIgnoringCase(c.First, c.Second), c.Equal);
    EXPECT_EQ(platform::EqualIgnoringCase(c.Second, c.First), c.Equal);
  }
}

}  // namespace
