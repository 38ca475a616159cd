// Tests of the directory search on real files, the same on every system:
// what it finds, which names find nothing, and the range of DOS dates and
// times.

#include "platform/file_search.h"

#include <gtest/gtest.h>

#include <string>

#include "test/scratch.h"
#include "test/scratch_fixtures.h"

namespace {

using FileSearchTest = scratch::SearchTest;

TEST_F(FileSearchTest, FindsFilesAndFolders) {
  struct Case {
    std::string Name;
    bool IsDirectory;
  };
  for (const Case& c : {
           Case{"a.txt", false},
           Case{"dir", true},
       }) {
    ExpectFound(c.Name, c.IsDirectory);
  }
}

TEST_F(FileSearchTest, SomeNamesFindNothing) {
  for (const std::string& name : {
           std::string(),
           folder_ + "missing.txt",
           folder_ + "b*",
           folder_ + "dir/missing.txt",
           // Cut at the NUL byte, this would be a.txt.
           folder_ + std::string("a.txt\0.missing", 14),
       }) {
    SCOPED_TRACE(name);
    platform::FileEntry entry;
    EXPECT_FALSE(platform::FindFileEntry(name, &entry));
  }
}

// The times lie a day away from the limits, so that no time zone moves them
// across.
TEST_F(FileSearchTest, TellsWhetherTheLastWriteTimeIsADosTime) {
  struct Case {
    int Year;
    int Month;
    int Day;
    bool HasDosTime;
  };
  for (const Case& c : {
           Case{1979, 12, 30, false},
           Case{1980, 1, 2, true},
           Case{2024, 6, 15, true},
           Case{2107, 12, 30, true},
       }) {
    SCOPED_TRACE(c.Year);
    scratch::SetLastWriteTime(folder_ + "a.txt", c.Year, c.Month, c.Day);
    platform::FileEntry entry;
    entry.HasDosTime = !c.HasDosTime;
    ASSERT_TRUE(platform::FindFileEntry(folder_ + "a.txt", &entry));
    EXPECT_EQ(entry.HasDosTime, c.HasDosTime);
  }
}

TEST_F(FileSearchTest, ATimeAfter2107IsNoDosTime) {
  if (scratch::RunsUnderWine()) {
    GTEST_SKIP() << "Known wine difference: FileTimeToDosDateTime does not "
                    "fail after 2107.";
  }
  scratch::SetLastWriteTime(folder_ + "a.txt", 2108, 1, 2);
  platform::FileEntry entry;
  ASSERT_TRUE(platform::FindFileEntry(folder_ + "a.txt", &entry));
  EXPECT_FALSE(entry.HasDosTime);
}

}  // namespace
