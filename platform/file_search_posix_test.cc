// Tests of the POSIX directory search that only POSIX has: names are taken
// literally, letter case, wildcards and colons included, and a symbolic link
// stands for what it points to.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/file_search.h"
#include "test/scratch.h"
#include "test/scratch_fixtures.h"

namespace {

using PosixFileSearchTest = scratch::SearchTest;

TEST_F(PosixFileSearchTest, NamesAreTakenLiterally) {
  scratch::WriteWholeFile(folder_ + "b?.txt", "b");
  scratch::WriteWholeFile(folder_ + "c:d", "c");
  struct Case {
    std::string Name;
    bool Found;
  };
  for (const Case& c : {
           Case{"b?.txt", true},
           Case{"A.TXT", false},
           Case{"a.*", false},
           Case{"?.txt", false},
           Case{"d*", false},
           // A colon is a character of the name; files have no streams.
           Case{"c:d", true},
           Case{"a.txt:notes", false},
           Case{"a.txt::$DATA", false},
       }) {
    SCOPED_TRACE(c.Name);
    platform::FileEntry entry;
    entry.IsStream = true;
    EXPECT_EQ(platform::FindFileEntry(folder_ + c.Name, &entry), c.Found);
    if (c.Found) {
      EXPECT_FALSE(entry.IsStream);
    }
  }
}

TEST_F(PosixFileSearchTest, ASymbolicLinkIsWhatItPointsTo) {
  ASSERT_EQ(symlink("a.txt", (folder_ + "to-file").c_str()), 0);
  ASSERT_EQ(symlink("dir", (folder_ + "to-dir").c_str()), 0);
  ASSERT_EQ(symlink("missing", (folder_ + "dangling").c_str()), 0);
  struct Case {
    std::string Name;
    bool Found;
    bool IsDirectory;
  };
  for (const Case& c : {
           Case{"to-file", true, false},
           Case{"to-dir", true, true},
           Case{"dangling", false, false},
       }) {
    SCOPED_TRACE(c.Name);
    platform::FileEntry entry;
    entry.IsDirectory = !c.IsDirectory;
    ASSERT_EQ(platform::FindFileEntry(folder_ + c.Name, &entry), c.Found);
    if (c.Found) {
      EXPECT_EQ(entry.IsDirectory, c.IsDirectory);
    }
  }
}

}  // namespace
