// Tests of the Windows file layer that only Windows has: the sharing
// violations of share mode 0, the name that it keeps, named pipes, which are
// no source and take an output, folders, the attributes that keep a file
// from being replaced, and, through the import table, a disk that stores
// less than it was given, a file whose last name was removed, and the mark
// for deletion and the console control handler of a new output.

#include <gtest/gtest.h>
#include <windows.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/file.h"
#include "test/import_table.h"
#include "test/scratch.h"
#include "test/scratch_fixtures.h"

namespace {

class Win32FileTest : public scratch::SourceTest {};

// Every other opener, whatever it asks for, is told of a sharing violation;
// once the file is closed, it gets in.
TEST_F(Win32FileTest, AnOpenFileIsHeldWithoutSharing) {
  platform::FileHandle file = platform::kNoFile;
  ASSERT_TRUE(platform::OpenExclusiveForReading(source_, &file));
  for (DWORD access :
       {DWORD{GENERIC_READ}, DWORD{GENERIC_WRITE}, DWORD{DELETE}}) {
    SCOPED_TRACE(access);
    HANDLE other =
        CreateFileA(source_.c_str(), access,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  }
  EXPECT_TRUE(platform::CloseFile(file));
}

// Share mode 0 keeps the exclusion and the name until the close: nobody can
// delete the file meanwhile.
TEST_F(Win32FileTest, AnOpenFileKeepsItsExclusionAndItsName) {
  platform::FileHandle file = platform::kNoFile;
  ASSERT_TRUE(platform::CreateExclusiveForWriting(source_, &file));
  EXPECT_TRUE(platform::ExclusionHeld(file));
  EXPECT_TRUE(platform::FileHasName(source_, file));
  EXPECT_EQ(DeleteFileA(source_.c_str()), 0);
  EXPECT_TRUE(platform::FileHasName(source_, file));
  EXPECT_TRUE(platform::CloseFile(file));
}

decltype(&WriteFile) RealWriteFile = nullptr;

// Stores half of what it is given, and reports success, as a write to a full
// disk may.
BOOL WINAPI HalfWriteFile(HANDLE file, const void* data, DWORD length,
                          DWORD* written, OVERLAPPED* overlapped) {
  return RealWriteFile(file, data, length / 2, written, overlapped);
}

// A write that stores fewer bytes than it was given has failed, and tells
// how many it stored.
TEST_F(Win32FileTest, AShortWriteIsAFailure) {
  platform::FileHandle file = platform::kNoFile;
  ASSERT_TRUE(platform::CreateExclusiveForWriting(source_, &file));
  std::size_t written = 0;
  bool wrote = false;
  {
    imports::ReplacedImport<decltype(&WriteFile)> half(
        "WriteFile", &HalfWriteFile, &RealWriteFile);
    wrote = platform::WriteBytes(file, "abcdef", 6, &written);
  }
  EXPECT_FALSE(wrote);
  EXPECT_EQ(written, 3u);
  EXPECT_TRUE(platform::CloseFile(file));
  EXPECT_EQ(scratch::ReadWholeFile(source_), "abc");
}

decltype(&GetFileInformationByHandle) RealGetFileInformationByHandle = nullptr;

// The file's information as the system gives it, but with no link left, as
// after a Linux program removed the file's last name under wine.
BOOL WINAPI UnlinkedFileInformation(HANDLE file,
                                    BY_HANDLE_FILE_INFORMATION* information) {
  if (RealGetFileInformationByHandle(file, information) == 0) return FALSE;
  information->nNumberOfLinks = 0;
  return TRUE;
}

// A file whose link count dropped to 0 has no name left that would hold
// what was written to it.
TEST_F(Win32FileTest, AFileWithoutLinksHasNoName) {
  platform::FileHandle file = platform::kNoFile;
  ASSERT_TRUE(platform::CreateExclusiveForWriting(source_, &file));
  bool has_name = true;
  {
    imports::ReplacedImport<decltype(&GetFileInformationByHandle)> unlinked(
        "GetFileInformationByHandle", &UnlinkedFileInformation,
        &RealGetFileInformationByHandle);
    has_name = platform::FileHasName(source_, file);
  }
  EXPECT_FALSE(has_name);
  EXPECT_TRUE(platform::CloseFile(file));
}

decltype(&SetFileInformationByHandle) RealSetFileInformationByHandle = nullptr;
decltype(&SetConsoleCtrlHandler) RealSetConsoleCtrlHandler = nullptr;

// The marks for deletion that were set (true) or cleared (false) on a
// handle, and the console control handlers that were put in place (true) or
// taken away (false), in order.
std::vector<bool> Marks;
std::vector<std::pair<PHANDLER_ROUTINE, bool>> ControlHandlers;

BOOL WINAPI RecordedSetFileInformationByHandle(HANDLE file,
                                               FILE_INFO_BY_HANDLE_CLASS kind,
                                               void* information, DWORD size) {
  if (kind == FileDispositionInfo) {
    Marks.push_back(
        static_cast<FILE_DISPOSITION_INFO*>(information)->DeleteFile != 0);
  }
  return RealSetFileInformationByHandle(file, kind, information, size);
}

// Refuses every mark, as a file system that cannot delete files by their
// handle might.
BOOL WINAPI RefusedSetFileInformationByHandle(HANDLE, FILE_INFO_BY_HANDLE_CLASS,
                                              void*, DWORD) {
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

// Records the handler, and leaves the console's handlers as they are.
BOOL WINAPI RecordedSetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) {
  ControlHandlers.emplace_back(handler, add != 0);
  return TRUE;
}

class NewFileTest : public Win32FileTest {
 protected:
  void SetUp() override {
    Win32FileTest::SetUp();
    Marks.clear();
    ControlHandlers.clear();
  }
};

// A new output is marked for deletion on its handle from its creation until
// it is kept, complete or not: the mark is cleared only then, before the
// close. Meanwhile a console control handler is in place that hands Ctrl+C
// on to the system's own, which ends the process (and the system's close of
// the handle then deletes the file); it is taken away with the close.
TEST_F(NewFileTest, ANewFileIsMarkedForDeletionUntilItIsKept) {
  for (bool complete : {true, false}) {
    SCOPED_TRACE(complete ? "complete" : "incomplete");
    SetUp();
    imports::ReplacedImport<decltype(&SetFileInformationByHandle)> marks(
        "SetFileInformationByHandle", &RecordedSetFileInformationByHandle,
        &RealSetFileInformationByHandle);
    imports::ReplacedImport<decltype(&SetConsoleCtrlHandler)> handlers(
        "SetConsoleCtrlHandler", &RecordedSetConsoleCtrlHandler,
        &RealSetConsoleCtrlHandler);
    const std::string name = folder_ + "new.dat";
    platform::FileHandle file = platform::kNoFile;
    ASSERT_TRUE(platform::CreateNewFile(name, &file));
    EXPECT_EQ(Marks, std::vector<bool>{true});
    ASSERT_EQ(ControlHandlers.size(), 1u);
    EXPECT_TRUE(ControlHandlers[0].second);
    PHANDLER_ROUTINE handler = ControlHandlers[0].first;
    EXPECT_EQ(handler(CTRL_C_EVENT), FALSE);
    EXPECT_EQ(DeleteFileA(name.c_str()), 0);
    std::size_t written = 0;
    EXPECT_TRUE(platform::WriteBytes(file, "part", 4, &written));
    EXPECT_EQ(platform::KeepNewFile(name, file, complete), complete);
    EXPECT_EQ(Marks, (std::vector<bool>{true, false}));
    EXPECT_EQ(ControlHandlers, (std::vector<std::pair<PHANDLER_ROUTINE, bool>>{
                                   {handler, true}, {handler, false}}));
    EXPECT_EQ(scratch::ReadWholeFile(name), "part");
    EXPECT_NE(DeleteFileA(name.c_str()), 0);
  }
}

// A file that cannot be marked could be left incomplete: it is removed
// again, and the new output is refused.
TEST_F(NewFileTest, ANewFileThatCannotBeMarkedIsRefused) {
  const std::string name = folder_ + "new.dat";
  platform::FileHandle file = platform::kNoFile;
  {
    imports::ReplacedImport<decltype(&SetFileInformationByHandle)> refused(
        "SetFileInformationByHandle", &RefusedSetFileInformationByHandle,
        &RealSetFileInformationByHandle);
    EXPECT_FALSE(platform::CreateNewFile(name, &file));
  }
  EXPECT_EQ(file, platform::kNoFile);
  EXPECT_EQ(GetFileAttributesA(name.c_str()), INVALID_FILE_ATTRIBUTES);
}

// A folder is neither a source nor an output.
TEST_F(Win32FileTest, AFolderOpensNeitherWay) {
  scratch::MakeFolder(folder_ + "folder");
  platform::FileHandle file = platform::kNoFile;
  EXPECT_FALSE(platform::OpenExclusiveForReading(folder_ + "folder", &file));
  EXPECT_FALSE(platform::CreateExclusiveForWriting(folder_ + "folder", &file));
  EXPECT_EQ(file, platform::kNoFile);
}

// A named pipe's bytes belong to its server: it is no source. As an output
// it is opened for writing only, so a pipe that only takes bytes (inbound to
// its server) gets the part. The pipe's name holds the process ID and a
// random number, so that no other process, nor one of the same ID later,
// serves a pipe of that name meanwhile.
class PipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    name_ = "\\\\.\\pipe\\snipwell-test-" +
            std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(random());
  }

  HANDLE Serve(DWORD direction) {
    return CreateNamedPipeA(name_.c_str(), direction,
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1,
                            4096, 4096, 0, nullptr);
  }

  std::string name_;
};

TEST_F(PipeTest, APipeIsNoSource) {
  HANDLE server = Serve(PIPE_ACCESS_DUPLEX);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  platform::FileHandle file = platform::kNoFile;
  EXPECT_FALSE(platform::OpenExclusiveForReading(name_, &file));
  EXPECT_EQ(file, platform::kNoFile);
  EXPECT_NE(CloseHandle(server), 0);
}

TEST_F(PipeTest, AnInboundPipeTakesTheOutput) {
  HANDLE server = Serve(PIPE_ACCESS_INBOUND);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  platform::FileHandle file = platform::kNoFile;
  ASSERT_TRUE(platform::CreateExclusiveForWriting(name_, &file));
  std::size_t written = 0;
  EXPECT_TRUE(platform::WriteBytes(file, "abc", 3, &written));
  EXPECT_EQ(written, 3u);
  EXPECT_TRUE(platform::ExclusionHeld(file));
  EXPECT_TRUE(platform::FileHasName(name_, file));
  EXPECT_TRUE(platform::CloseFile(file));
  char bytes[8] = {};
  DWORD received = 0;
  EXPECT_NE(ReadFile(server, bytes, sizeof bytes, &received, nullptr), 0);
  EXPECT_EQ(std::string(bytes, received), "abc");
  EXPECT_NE(CloseHandle(server), 0);
}

TEST_F(Win32FileTest, AReadOnlyFileIsNotReplaced) {
  ASSERT_NE(SetFileAttributesA(source_.c_str(), FILE_ATTRIBUTE_READONLY), 0);
  scratch::Stream writer =
      scratch::OpenShared(source_, scratch::Access::kWrite);
  if (writer != scratch::kNoStream && scratch::RunsUnderWine()) {
    scratch::CloseStream(writer);
    GTEST_SKIP() << "Known wine difference: the read-only attribute is the "
                    "Unix write permission, which does not bind root.";
  }
  EXPECT_EQ(writer, scratch::kNoStream);
  platform::FileHandle file = platform::kNoFile;
  if (platform::CreateExclusiveForWriting(source_, &file)) {
    ADD_FAILURE() << "a read-only file was replaced";
    EXPECT_TRUE(platform::CloseFile(file));
  }
  EXPECT_EQ(scratch::ReadWholeFile(source_), "0123456789");
  EXPECT_TRUE(platform::OpenExclusiveForReading(source_, &file));
  EXPECT_TRUE(platform::CloseFile(file));
}

// CREATE_ALWAYS with FILE_ATTRIBUTE_NORMAL refuses a hidden or a system file.
TEST_F(Win32FileTest, AHiddenOrSystemFileIsNotReplaced) {
  if (scratch::RunsUnderWine()) {
    GTEST_SKIP() << "Known wine difference: CREATE_ALWAYS replaces a hidden "
                    "or system file.";
  }
  for (DWORD attribute :
       {DWORD{FILE_ATTRIBUTE_HIDDEN}, DWORD{FILE_ATTRIBUTE_SYSTEM}}) {
    SCOPED_TRACE(attribute);
    ASSERT_NE(SetFileAttributesA(source_.c_str(), attribute), 0);
    platform::FileHandle file = platform::kNoFile;
    if (platform::CreateExclusiveForWriting(source_, &file)) {
      ADD_FAILURE() << "the file was replaced";
      EXPECT_TRUE(platform::CloseFile(file));
    }
    EXPECT_EQ(scratch::ReadWholeFile(source_), "0123456789");
  }
}

}  // namespace
