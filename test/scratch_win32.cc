// The scratch folder and streams of the platform tests on Windows.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>

#include "test/scratch.h"

namespace scratch {

namespace {

// The scratch folder of the process, with the separator at its end; empty
// while there is none. FreshFolder names it.
std::string& Folder() {
  static std::string folder;
  return folder;
}

// Removes the files of the folder; it holds no subfolders but those that the
// tests create empty.
void EmptyFolder() {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((Folder() + "*").c_str(), &found);
  // A missing folder ends the call without a failure, while an existing one yields at least an
  // entry to start the loop with.
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    std::string path = Folder() + name;
    // DeleteFileA refuses a read-only file, so the attributes are reset before the removal.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    // RemoveDirectoryA takes only an empty folder: a filled one fails the expectation and stays.
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      EXPECT_NE(RemoveDirectoryA(path.c_str()), 0) << path;
    } else {
      EXPECT_NE(DeleteFileA(path.c_str()), 0) << path;
    }
  } while (FindNextFileA(search, &found) != 0);
  // An open search holds the folder itself, so it has to end before RemoveFolder can remove it.
  EXPECT_NE(FindClose(search), 0);
}

HANDLE Handle(Stream stream) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): a handle kept as an integer.
  return reinterpret_cast<HANDLE>(stream);
}

Stream StreamOf(HANDLE handle) { return reinterpret_cast<Stream>(handle); }

// The rights of an open for each access.
struct AccessRights {
  Access Kind;
  DWORD Rights;
};

constexpr AccessRights kAccessRights[] = {
    {Access::kRead, GENERIC_READ},
    {Access::kWrite, GENERIC_WRITE},
    {Access::kReadWrite, GENERIC_READ | GENERIC_WRITE}};

// The search result is dereferenced unchecked, so every Access value passed in needs a row in the
// table.
DWORD Rights(Access access) {
  return std::find_if(
             std::begin(kAccessRights), std::end(kAccessRights),
             [&](const AccessRights& row) { return row.Kind == access; })
      ->Rights;
}

// The standard handles before a test pointed them elsewhere.
bool Saved = false;
HANDLE SavedInput = nullptr;
HANDLE SavedOutput = nullptr;
HANDLE SavedError = nullptr;

void Redirect(DWORD which, Stream stream) {
  if (!Saved) {
    SavedInput = GetStdHandle(STD_INPUT_HANDLE);
    SavedOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    SavedError = GetStdHandle(STD_ERROR_HANDLE);
    Saved = true;
  }
  ASSERT_NE(SetStdHandle(which, Handle(stream)), 0);
}

}  // namespace

// Windows tells the holder of a file without sharing nothing of the others
// that would open it.
void IgnoreExclusionBreaks() {}

// The folder is the process's from one test to the next while it is there;
// once it is gone a new one is made under a new name: the process ID and a
// random number, taken again while a folder of that name exists, so that it
// is neither another process's, nor that of a folder left behind by a
// process of the same ID.
std::string FreshFolder() {
  if (!Folder().empty() &&
      GetFileAttributesA(Folder().c_str()) != INVALID_FILE_ATTRIBUTES) {
    EmptyFolder();
    return Folder();
  }
  std::random_device random;
  for (int tried = 0; tried < 100; ++tried) {
    const std::string name = "platform_test_scratch_" +
                             std::to_string(GetCurrentProcessId()) + "_" +
                             std::to_string(random()) + "\\";
    if (CreateDirectoryA(name.c_str(), nullptr) != 0) {
      Folder() = name;
      return Folder();
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  ADD_FAILURE() << "cannot make a scratch folder (error " << GetLastError()
                << ")";
  return Folder();
}

void RemoveFolder() {
  EmptyFolder();
  EXPECT_NE(RemoveDirectoryA(Folder().c_str()), 0);
  Folder().clear();
}

void MakeFolder(const std::string& name) {
  ASSERT_NE(CreateDirectoryA(name.c_str(), nullptr), 0) << name;
}

void WriteWholeFile(const std::string& name, const std::string& content) {
  HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  // A failed ASSERT leaves only this helper; the test that called it runs on, already marked as
  // failed.
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
  WriteStream(StreamOf(file), content);
  EXPECT_NE(CloseHandle(file), 0);
}

void WriteAt(const std::string& name, std::int64_t position,
             const std::string& content) {
  // The open keeps the existing content, so two bytes written at position 4 replace bytes 4 and 5
  // and leave the others alone.
  Stream file = OpenShared(name, Access::kWrite);
  ASSERT_NE(file, kNoStream) << name;
  LARGE_INTEGER distance;
  distance.QuadPart = position;
  EXPECT_NE(SetFilePointerEx(Handle(file), distance, nullptr, FILE_BEGIN), 0);
  WriteStream(file, content);
  CloseStream(file);
}

void SetLastWriteTime(const std::string& name, int year, int month, int day) {
  SYSTEMTIME noon = {};
  noon.wYear = static_cast<WORD>(year);
  noon.wMonth = static_cast<WORD>(month);
  noon.wDay = static_cast<WORD>(day);
  // SYSTEMTIME is converted as UTC, and noon there falls on the same calendar day in zones up to
  // 12 hours behind and less than 12 ahead.
  noon.wHour = 12;
  FILETIME file_time;
  ASSERT_NE(SystemTimeToFileTime(&noon, &file_time), 0);
  HANDLE file =
      CreateFileA(name.c_str(), FILE_WRITE_ATTRIBUTES,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
  // The null pointers leave the creation and last-access times as they are.
  EXPECT_NE(SetFileTime(file, nullptr, nullptr, &file_time), 0);
  EXPECT_NE(CloseHandle(file), 0);
}

std::string NullDevice() { return "NUL"; }

Stream OpenShared(const std::string& name, Access access) {
  return StreamOf(
      CreateFileA(name.c_str(), Rights(access),
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// A buffer of 1 MiB, so that a test's writes into the pipe never wait for a
// reader.
void MakePipe(Stream* reader, Stream* writer) {
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  ASSERT_NE(CreatePipe(&read_end, &write_end, nullptr, 1 << 20), 0);
  *reader = StreamOf(read_end);
  *writer = StreamOf(write_end);
}

void WriteStream(Stream stream, const std::string& content) {
  DWORD written = 0;
  EXPECT_NE(WriteFile(Handle(stream), content.data(),
                      static_cast<DWORD>(content.size()), &written, nullptr),
            0);
  EXPECT_EQ(written, content.size());
}

std::string ReadStream(Stream stream, std::size_t capacity) {
  std::string buffer(capacity, '\0');
  DWORD received = 0;
  // One read may deliver less than the capacity. A failed one, such as on an empty pipe whose
  // write end is closed, gives an empty string.
  if (ReadFile(Handle(stream), &buffer[0], static_cast<DWORD>(capacity),
               &received, nullptr) == 0) {
    received = 0;
  }
  buffer.resize(received);
  return buffer;
}

void CloseStream(Stream stream) { EXPECT_NE(CloseHandle(Handle(stream)), 0); }

void UseAsInput(Stream stream) { Redirect(STD_INPUT_HANDLE, stream); }

void UseAsOutput(Stream stream) { Redirect(STD_OUTPUT_HANDLE, stream); }

void UseAsError(Stream stream) { Redirect(STD_ERROR_HANDLE, stream); }

void RestoreStandardStreams() {
  if (!Saved) return;
  EXPECT_NE(SetStdHandle(STD_INPUT_HANDLE, SavedInput), 0);
  EXPECT_NE(SetStdHandle(STD_OUTPUT_HANDLE, SavedOutput), 0);
  EXPECT_NE(SetStdHandle(STD_ERROR_HANDLE, SavedError), 0);
  Saved = false;
}

// Share mode 0 holds on every file system.
std::string NoExclusionReason(const std::string&) { return std::string(); }

bool RunsUnderWine() {
  // GetModuleHandleA takes no reference on the module, so there is nothing to release.
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  return ntdll != nullptr &&
         GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace scratch
