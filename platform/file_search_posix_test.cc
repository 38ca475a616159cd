// Tests of the POSIX lookups that only POSIX has: names are taken literally,
// letter case, wildcards and colons included, a symbolic link stands for what
// it points to, and a name that cannot be followed to its end finds nothing.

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
    EXPECT_EQ(platform::FindFileEntry(folder_ + c.Name, &entry),
              c.Found ? platform::Lookup::kFound : platform::Lookup::kNotFound);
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
    ASSERT_EQ(platform::FindFileEntry(folder_ + c.Name, &entry),
              c.Found ? platform::Lookup::kFound : platform::Lookup::kNotFound);
    if (c.Found) {
      EXPECT_EQ(entry.IsDirectory, c.IsDirectory);
    }
  }
}

// stat() fails for these names before it reaches their end, and an open of
// them would fail in the same way: no file can be emptied under such a name,
// so it counts as free rather than as one whose lookup failed.
TEST_F(PosixFileSearchTest, ANameThatCannotBeFollowedFindsNothing) {
  ASSERT_EQ(symlink("loop", (folder_ + "loop").c_str()), 0);
  for (const std::string& name : {
           std::string("a.txt/b.txt"),  // ENOTDIR
           std::string("loop"),         // ELOOP
           std::string(300, 'x'),       // ENAMETOOLONG
       }) {
    SCOPED_TRACE(name.substr(0, 20));
    platform::FileEntry entry;
    EXPECT_EQ(platform::FindFileEntry(folder_ + name, &entry),
              platform::Lookup::kNotFound);
    EXPECT_EQ(platform::QueryFileEntry(folder_ + name, &entry),
              platform::Lookup::kNotFound);
  }
}

}  // namespace
