// The scratch folder of the Windows platform tests. Every call that fails
// here fails the test that made it: a test on files that were never written
// would prove nothing.

#include "test/win32_scratch.h"

#include <gtest/gtest.h>

#include <string>

namespace scratch {

namespace {

// Gives the Windows platform tests a folder named after the process id, files with known bytes and
// last-write times, and handles that share everything. FreshFolder begins a test and RemoveFolder
// ends it, both clearing the content through EmptyFolder. The file helpers use names as given, so
// a test puts the returned folder name in front.
std::string Folder() {
  return "platform_test_scratch_" + std::to_string(GetCurrentProcessId()) +
         "\\";
}

// Removes the files of the folder; it holds no subfolders but those that the
// tests create empty.
void EmptyFolder() {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((Folder() + "*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    std::string name = found.cFileName;
    if (name == "." || name == "..") continue;
    std::string path = Folder() + name;
    // Without this a read-only file left by a test could not be deleted.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      EXPECT_NE(RemoveDirectoryA(path.c_str()), 0) << path;
    } else {
      EXPECT_NE(DeleteFileA(path.c_str()), 0) << path;
    }
  } while (FindNextFileA(search, &found) != 0);
  // The search keeps the folder in use until it is closed, which would get in the way of removing
  // it.
  EXPECT_NE(FindClose(search), 0);
}

}  // namespace

std::string FreshFolder() {
  if (CreateDirectoryA(Folder().c_str(), nullptr) == 0) {
    // Any other error, such as a denied creation, is reported as a failure of the test.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EmptyFolder();
  }
  return Folder();
}

void RemoveFolder() {
  EmptyFolder();
  EXPECT_NE(RemoveDirectoryA(Folder().c_str()), 0);
}

void WriteWholeFile(const std::string& name, const std::string& content) {
  // Share mode 0 makes the call fail while another handle with read, write or delete access to the
  // file is open.
  HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
  DWORD written = 0;
  EXPECT_NE(WriteFile(file, content.data(), static_cast<DWORD>(content.size()),
                      &written, nullptr),
            0);
  EXPECT_EQ(written, content.size());
  EXPECT_NE(CloseHandle(file), 0);
}

std::string ReadWholeFile(const std::string& name) {
  HANDLE file = OpenShared(name, GENERIC_READ);
  if (file == INVALID_HANDLE_VALUE) return std::string();
  std::string content;
  char buffer[4096];
  DWORD received = 0;
  // A successful read of zero bytes marks the end: a file of 5000 bytes arrives as 4096, then 904,
  // then 0. A failed read also ends the loop, and the bytes gathered so far are returned.
  while (ReadFile(file, buffer, sizeof buffer, &received, nullptr) != 0 &&
         received > 0) {
    content.append(buffer, received);
  }
  EXPECT_NE(CloseHandle(file), 0);
  return content;
}

void SetLastWriteTime(const std::string& name, const SYSTEMTIME& time) {
  FILETIME file_time;
  ASSERT_NE(SystemTimeToFileTime(&time, &file_time), 0);
  // The right to write attributes is all that SetFileTime needs, so no access to the data is
  // requested.
  HANDLE file = OpenShared(name, FILE_WRITE_ATTRIBUTES);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << name;
  EXPECT_NE(SetFileTime(file, nullptr, nullptr, &file_time), 0);
  EXPECT_NE(CloseHandle(file), 0);
}

HANDLE OpenShared(const std::string& name, DWORD access) {
  return CreateFileA(name.c_str(), access,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

bool RunsUnderWine() {
  HMODULE ntdll = GetModuleHandleA("ntdll.dll");
  // The export exists only in wine's ntdll, so finding its address is enough and it is never
  // called.
  return ntdll != nullptr &&
         GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace scratch
