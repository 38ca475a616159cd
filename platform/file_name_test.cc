// Tests of the test that every file name passes before it goes to the
// system.

#include "platform/file_name.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(IsUsableFileNameTest, RefusesEmptyNamesAndNulBytes) {
  struct Case {
    std::string Name;
    bool Usable;
  };
  for (const Case& c : {
           Case{"a.txt", true},
           Case{" ", true},
           Case{"dir/a.txt", true},
           Case{"C:\\test.mp3", true},
           Case{"\x81\\", true},
           Case{"", false},
           Case{std::string("\0", 1), false},
           // Cut at the NUL byte, each of these would name another file.
           Case{std::string("a.txt\0.other", 12), false},
           Case{std::string("a.txt\0", 6), false},
       }) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(platform::IsUsableFileName(c.Name), c.Usable);
  }
}

}  // namespace
