// Tests of the Windows directory search that only Windows has: the search
// matches letter case and wildcards by its own rules, and a search whose
// handle cannot be closed again has still found its entry.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/file_search.h"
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
    SCOPED_TRACE(c.Name);
    platform::FileEntry entry;
    entry.IsDirectory = !c.IsDirectory;
    ASSERT_TRUE(platform::FindFileEntry(folder_ + c.Name, &entry));
    EXPECT_EQ(entry.IsDirectory, c.IsDirectory);
    EXPECT_TRUE(entry.HasDosTime);
  }
}

// The import of FindClose, through which every call of it in this program
// goes, the platform layer's included.
extern "C" decltype(&FindClose) __imp_FindClose;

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

// The import table may lie in a read-only page, so its protection is lifted
// for the change.
void SetFindCloseImport(decltype(&FindClose) function) {
  DWORD protection = 0;
  EXPECT_NE(VirtualProtect(&__imp_FindClose, sizeof __imp_FindClose,
                           PAGE_READWRITE, &protection),
            0);
  __imp_FindClose = function;
  EXPECT_NE(VirtualProtect(&__imp_FindClose, sizeof __imp_FindClose, protection,
                           &protection),
            0);
}

// The search found the entry; that its handle could not be closed again
// does not make it go away.
TEST_F(Win32FileSearchTest, AFailingFindCloseKeepsTheEntryFound) {
  for (const std::string name : {"a.txt", "dir"}) {
    SCOPED_TRACE(name);
    platform::FileEntry entry;
    entry.IsDirectory = name != "dir";
    FailedFindCloses = 0;
    RealFindClose = __imp_FindClose;
    SetFindCloseImport(&FailingFindClose);
    bool found = platform::FindFileEntry(folder_ + name, &entry);
    SetFindCloseImport(RealFindClose);
    EXPECT_EQ(FailedFindCloses, 1);
    EXPECT_TRUE(found);
    EXPECT_EQ(entry.IsDirectory, name == "dir");
    EXPECT_TRUE(entry.HasDosTime);
  }
}

}  // namespace
