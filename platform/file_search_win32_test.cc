// Tests of the Windows lookups that only Windows has: the search matches
// letter case and wildcards by its own rules, the name of a stream is found as
// the file that holds it or as a file of its own, a search whose handle
// cannot be closed again has still found its entry, and a lookup that fails
// tells that the name is free only when its error says so, so that the
// lookup by the name alone still finds a file whose folder cannot be listed.
// The failures of the system are put in place of its own through the import
// table.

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
// itself, yet FindFirstFileA finds neither: the lookups find the file that
// holds the stream, whether or not the stream exists. Wine has no streams:
// there "host:8080" is a Linux file of that name, which the program would
// empty, and it is found by the whole name.
TEST_F(Win32FileSearchTest, AStreamIsFoundAsTheFileThatHoldsIt) {
  scratch::WriteWholeFile(folder_ + "host:8080", "h");
  struct Case {
    std::string Name;
    bool Found;
    bool IsDirectory;
    bool IsStream;
  };
  for (bool by_name_alone : {false, true}) {
    for (const Case& c : {
             Case{"a.txt", true, false, false},
             Case{"a.txt:notes", true, false, true},
             Case{"a.txt::$DATA", true, false, true},
             Case{"A.TXT:notes:$DATA", true, false, true},
             Case{"a.txt:", true, false, true},
             Case{"dir:notes", true, true, true},
             Case{"host:8080", true, false, true},
             Case{"missing.txt:notes", false, false, false},
             Case{"dir/missing.txt:notes", false, false, false},
         }) {
      SCOPED_TRACE(LookupName(by_name_alone) + c.Name);
      platform::FileEntry entry;
      entry.IsDirectory = !c.IsDirectory;
      entry.IsStream = !c.IsStream;
      ASSERT_EQ(
          LookUp(by_name_alone, folder_ + c.Name, &entry),
          c.Found ? platform::Lookup::kFound : platform::Lookup::kNotFound);
      if (c.Found) {
        EXPECT_EQ(entry.IsDirectory, c.IsDirectory);
        EXPECT_EQ(entry.IsStream, c.IsStream);
        EXPECT_TRUE(entry.HasDosTime);
      }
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
    platform::Lookup found = platform::Lookup::kFailed;
    {
      imports::ReplacedImport<decltype(&FindClose)> failing(
          "FindClose", &FailingFindClose, &RealFindClose);
      found = platform::FindFileEntry(folder_ + name, &entry);
    }
    EXPECT_EQ(FailedFindCloses, 1);
    EXPECT_EQ(found, platform::Lookup::kFound);
    EXPECT_EQ(entry.IsDirectory, name == "dir");
    EXPECT_TRUE(entry.HasDosTime);
  }
}

// The error with which the replaced lookups below fail.
DWORD LookupError = ERROR_ACCESS_DENIED;
decltype(&FindFirstFileA) RealFindFirstFileA = nullptr;
decltype(&GetFileAttributesExA) RealGetFileAttributesExA = nullptr;

// The search fails as it does in a folder that may be written but not
// listed, the drop box of a file server; or with another error of the test.
HANDLE WINAPI FailingFindFirstFileA(const char*, WIN32_FIND_DATAA*) {
  SetLastError(LookupError);
  return INVALID_HANDLE_VALUE;
}

BOOL WINAPI FailingGetFileAttributesExA(const char*, GET_FILEEX_INFO_LEVELS,
                                        void*) {
  SetLastError(LookupError);
  return FALSE;
}

// In a folder that may not be listed the search fails for every name, and
// tells nothing; the lookup by the name alone needs no such right and still
// tells files, folders and free names apart.
TEST_F(Win32FileSearchTest, AFolderThatCannotBeListedIsLookedIntoByName) {
  scratch::WriteWholeFile(folder_ + "host:8080", "h");
  struct Case {
    std::string Name;
    platform::Lookup Queried;
    bool IsDirectory;
  };
  LookupError = ERROR_ACCESS_DENIED;
  imports::ReplacedImport<decltype(&FindFirstFileA)> failing(
      "FindFirstFileA", &FailingFindFirstFileA, &RealFindFirstFileA);
  for (const Case& c : {
           Case{"a.txt", platform::Lookup::kFound, false},
           Case{"dir", platform::Lookup::kFound, true},
           Case{"a.txt:notes", platform::Lookup::kFound, false},
           Case{"host:8080", platform::Lookup::kFound, false},
           Case{"missing.txt", platform::Lookup::kNotFound, false},
       }) {
    SCOPED_TRACE(c.Name);
    platform::FileEntry entry;
    EXPECT_EQ(platform::FindFileEntry(folder_ + c.Name, &entry),
              platform::Lookup::kFailed);
    entry.IsDirectory = !c.IsDirectory;
    ASSERT_EQ(platform::QueryFileEntry(folder_ + c.Name, &entry), c.Queried);
    if (c.Queried == platform::Lookup::kFound) {
      EXPECT_EQ(entry.IsDirectory, c.IsDirectory);
      EXPECT_TRUE(entry.HasDosTime);
    }
  }
}

// Only the errors that report the file or its folder as missing make a
// name free; any other failure of either lookup leaves it open whether the
// file is there. a.txt exists, and every lookup of it fails.
TEST_F(Win32FileSearchTest, OnlyANotFoundErrorMakesANameFree) {
  struct Case {
    DWORD Error;
    platform::Lookup Expected;
  };
  imports::ReplacedImport<decltype(&FindFirstFileA)> search(
      "FindFirstFileA", &FailingFindFirstFileA, &RealFindFirstFileA);
  imports::ReplacedImport<decltype(&GetFileAttributesExA)> query(
      "GetFileAttributesExA", &FailingGetFileAttributesExA,
      &RealGetFileAttributesExA);
  for (const Case& c : {
           Case{ERROR_FILE_NOT_FOUND, platform::Lookup::kNotFound},
           Case{ERROR_PATH_NOT_FOUND, platform::Lookup::kNotFound},
           Case{ERROR_NO_MORE_FILES, platform::Lookup::kNotFound},
           Case{ERROR_ACCESS_DENIED, platform::Lookup::kFailed},
           Case{ERROR_INVALID_NAME, platform::Lookup::kFailed},
           Case{ERROR_NOT_READY, platform::Lookup::kFailed},
           Case{ERROR_NETNAME_DELETED, platform::Lookup::kFailed},
       }) {
    SCOPED_TRACE(c.Error);
    LookupError = c.Error;
    for (bool by_name_alone : {false, true}) {
      SCOPED_TRACE(LookupName(by_name_alone));
      platform::FileEntry entry;
      EXPECT_EQ(LookUp(by_name_alone, folder_ + "a.txt", &entry), c.Expected);
    }
  }
}

}  // namespace
