// Tests of the test that every file name passes before it goes to the
// system, and of where the stream suffix of a Windows name begins.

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

// Where a name's stream suffix begins, by the rule of NTFS names.
TEST(StreamSuffixStartTest, FindsTheColonOfTheLastPartBeyondADrive) {
  const std::size_t kNone = std::string::npos;
  struct Case {
    std::string Name;
    std::size_t Start;
  };
  for (const Case& c : {
           Case{"a.txt:notes", 5},
           Case{"a.txt::$DATA", 5},
           Case{"a.txt:", 5},
           Case{"a.txt:notes:$DATA", 5},
           Case{"ab:c", 2},
           Case{":notes", 0},
           Case{"dir\\a.txt:notes", 9},
           Case{"dir/a.txt:notes", 9},
           Case{"C:a.txt:notes", 7},
           Case{"C:\\dir\\a.txt:notes", 12},
           Case{"\\\\server\\share\\a.txt:notes", 20},
           Case{"\\\\?\\C:\\a:b", 8},
           Case{"\\\\.\\C:a:b", 7},
           Case{"\\\\?\\C:a:b", 7},
           Case{"1:a", 1},
           // A drive letter, and nothing after it.
           Case{"C:", kNone},
           Case{"z:", kNone},
           Case{"C:\\a.txt", kNone},
           Case{"C:a.txt", kNone},
           Case{"a:b", kNone},
           Case{"\\\\?\\C:", kNone},
           Case{"\\\\?\\C:\\a.txt", kNone},
           // The colon stands in the name of a folder, not of the file.
           Case{"dir:x\\a.txt", kNone},
           Case{"dir:x/a.txt", kNone},
           Case{"a.txt", kNone},
           Case{"", kNone},
       }) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(platform::StreamSuffixStart(c.Name), c.Start);
  }
}

}  // namespace
