// Tests of the Windows directory search that only Windows has: the search
// matches letter case and wildcards by its own rules, the name of a stream is
// found as the file that holds it, and a search whose handle cannot be closed
// again has still found its entry.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/file_search.h"
#include "test/import_table.h"
#include "test/scratch.h"
#include "test/scratch_fixtures.h"

namespace {

using Win32FileSearchTest = scratch::SearchTest;

TEST_F(Win32FileSearchTest, MatchesCaseAndWildcardsItself) {
  struct Case {
    std::string Name;
    bool IsDirectory;
  };
  for (const Case& c : {
           Case{"A.TXT", false},
           Case{"a.*", false},
           Case{"?.txt", false},
           Case{"d*", true},
       }) {
    ExpectFound(c.Name, c.IsDirectory);
  }
}

// On NTFS "a.txt:notes" is a stream of a.txt and "a.txt::$DATA" is a.txt
// itself, yet FindFirstFileA finds neither: the search finds the file that
// holds the stream, whether or not the stream exists. Wine has no streams,
// so there the stream itself could not be written or read.
TEST_F(Win32FileSearchTest, AStreamIsFoundAsTheFileThatHoldsIt) {
  struct Case {
    std::string Name;
    bool Found;
    bool IsDirectory;
    bool IsStream;
  };
  for (const Case& c : {
           Case{"a.txt", true, false, false},
           Case{"a.txt:notes", true, false, true},
           Case{"a.txt::$DATA", true, false, true},
           Case{"A.TXT:notes:$DATA", true, false, true},
           Case{"a.txt:", true, false, true},
           Case{"dir:notes", true, true, true},
           Case{"missing.txt:notes", false, false, false},
           Case{"dir/missing.txt:notes", false, false, false},
       }) {
    SCOPED_TRACE(c.Name);
    platform::FileEntry entry;
    entry.IsDirectory = !c.IsDirectory;
    entry.IsStream = !c.IsStream;
    ASSERT_EQ(platform::FindFileEntry(folder_ + c.Name, &entry), c.Found);
    if (c.Found) {
      EXPECT_EQ(entry.IsDirectory, c.IsDirectory);
      EXPECT_EQ(entry.IsStream, c.IsStream);
      EXPECT_TRUE(entry.HasDosTime);
    }
  }
}

decltype(&FindClose) RealFindClose = nullptr;
int FailedFindCloses = 0;

// Closes the search and then reports a failure, as FindClose may do on a
// network redirector or under a file system filter.
BOOL WINAPI FailingFindClose(HANDLE search) {
  RealFindClose(search);
  ++FailedFindCloses;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

// The search found the entry; that its handle could not be closed again
// does not make it go away.
TEST_F(Win32FileSearchTest, AFailingFindCloseKeepsTheEntryFound) {
  for (const std::string name : {"a.txt", "dir"}) {
    SCOPED_TRACE(name);
    platform::FileEntry entry;
    entry.IsDirectory = name != "dir";
    FailedFindCloses = 0;
    bool found = false;
    {
      imports::ReplacedImport<decltype(&FindClose)> failing(
          "FindClose", &FailingFindClose, &RealFindClose);
      found = platform::FindFileEntry(folder_ + name, &entry);
    }
    EXPECT_EQ(FailedFindCloses, 1);
    EXPECT_TRUE(found);
    EXPECT_EQ(entry.IsDirectory, name == "dir");
    EXPECT_TRUE(entry.HasDosTime);
  }
}

}  // namespace
