// Tests of the lookups on real files, the same on every system: what the
// directory search and the lookup by the name alone find, which names find
// nothing, and the range of DOS dates and times.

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
  for (bool by_name_alone : {false, true}) {
    for (const Case& c : {
             Case{"a.txt", false},
             Case{"dir", true},
         }) {
      SCOPED_TRACE(LookupName(by_name_alone) + c.Name);
      platform::FileEntry entry;
      entry.IsDirectory = !c.IsDirectory;
      ASSERT_EQ(LookUp(by_name_alone, folder_ + c.Name, &entry),
                platform::Lookup::kFound);
      EXPECT_EQ(entry.IsDirectory, c.IsDirectory);
      EXPECT_TRUE(entry.HasDosTime);
    }
  }
}

// Each of these names is reported as free, not merely as not found by a
// lookup that failed: only such a name may be written without the question.
TEST_F(FileSearchTest, SomeNamesFindNothing) {
  for (bool by_name_alone : {false, true}) {
    for (const std::string& name : {
             std::string(),
             folder_ + "missing.txt",
             folder_ + "dir/missing.txt",
             folder_ + "missing/a.txt",
             // Cut at the NUL byte, this would be a.txt.
             folder_ + std::string("a.txt\0.missing", 14),
         }) {
      SCOPED_TRACE(LookupName(by_name_alone) + name);
      platform::FileEntry entry;
      EXPECT_EQ(LookUp(by_name_alone, name, &entry),
                platform::Lookup::kNotFound);
    }
  }
}

TEST_F(FileSearchTest, AWildcardThatMatchesNothingFindsNothing) {
  platform::FileEntry entry;
  EXPECT_EQ(platform::FindFileEntry(folder_ + "b*", &entry),
            platform::Lookup::kNotFound);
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
    scratch::SetLastWriteTime(folder_ + "a.txt", c.Year, c.Month, c.Day);
    for (bool by_name_alone : {false, true}) {
      SCOPED_TRACE(LookupName(by_name_alone) + std::to_string(c.Year));
      platform::FileEntry entry;
      entry.HasDosTime = !c.HasDosTime;
      ASSERT_EQ(LookUp(by_name_alone, folder_ + "a.txt", &entry),
                platform::Lookup::kFound);
      EXPECT_EQ(entry.HasDosTime, c.HasDosTime);
    }
  }
}

TEST_F(FileSearchTest, ATimeAfter2107IsNoDosTime) {
  if (scratch::RunsUnderWine()) {
    GTEST_SKIP() << "Known wine difference: FileTimeToDosDateTime does not "
                    "fail after 2107.";
  }
  scratch::SetLastWriteTime(folder_ + "a.txt", 2108, 1, 2);
  for (bool by_name_alone : {false, true}) {
    SCOPED_TRACE(LookupName(by_name_alone));
    platform::FileEntry entry;
    ASSERT_EQ(LookUp(by_name_alone, folder_ + "a.txt", &entry),
              platform::Lookup::kFound);
    EXPECT_FALSE(entry.HasDosTime);
  }
}

}  // namespace
