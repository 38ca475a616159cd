// Tests of the Windows directory search on real files: what it finds, which
// names find nothing, the range of DOS dates and times, and a search whose
// handle cannot be closed again.

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "platform/file_search.h"
#include "test/win32_scratch.h"

namespace {

class FileSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = scratch::FreshFolder();
    scratch::WriteWholeFile(folder_ + "a.txt", "a");
    ASSERT_NE(CreateDirectoryA((folder_ + "dir").c_str(), nullptr), 0);
  }

  void TearDown() override { scratch::RemoveFolder(); }

  std::string folder_;
};

TEST_F(FileSearchTest, FindsFilesAndFolders) {
  struct Case {
    std::string Name;
    bool IsDirectory;
  };
  for (const Case& c : {
           Case{"a.txt", false},
           Case{"A.TXT", false},
           Case{"dir", true},
           // The search matches wildcards itself.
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

TEST_F(FileSearchTest, SomeNamesFindNothing) {
  for (const std::string& name : {
           std::string(),
           folder_ + "missing.txt",
           folder_ + "b*",
           folder_ + "dir\\missing.txt",
           // Cut at the NUL byte, this would be a.txt.
           folder_ + std::string("a.txt\0.missing", 14),
       }) {
    SCOPED_TRACE(name);
    platform::FileEntry entry;
    EXPECT_FALSE(platform::FindFileEntry(name, &entry));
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
TEST_F(FileSearchTest, AFailingFindCloseKeepsTheEntryFound) {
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

SYSTEMTIME Time(WORD year, WORD month, WORD day) {
  SYSTEMTIME time = {};
  time.wYear = year;
  time.wMonth = month;
  time.wDay = day;
  time.wHour = 12;
  return time;
}

// The times lie a day away from the limits, so that no time zone moves them
// across.
TEST_F(FileSearchTest, TellsWhetherTheLastWriteTimeIsADosTime) {
  struct Case {
    SYSTEMTIME LastWrite;
    bool HasDosTime;
  };
  for (const Case& c : {
           Case{Time(1979, 12, 30), false},
           Case{Time(1980, 1, 2), true},
           Case{Time(2024, 6, 15), true},
           Case{Time(2107, 12, 30), true},
       }) {
    SCOPED_TRACE(c.LastWrite.wYear);
    scratch::SetLastWriteTime(folder_ + "a.txt", c.LastWrite);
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
  scratch::SetLastWriteTime(folder_ + "a.txt", Time(2108, 1, 2));
  platform::FileEntry entry;
  ASSERT_TRUE(platform::FindFileEntry(folder_ + "a.txt", &entry));
  EXPECT_FALSE(entry.HasDosTime);
}

}  // namespace
