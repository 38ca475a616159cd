// The scratch directories and whole-file transfers of the end-to-end tests,
// and the look for a file held open.

#include "work_files.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace e2e {

// Gives a test a private directory, moves whole files to and from disk as raw bytes, and searches
// /proc for a process that still holds a file open. File system failures show up as an empty path,
// false or nullopt.
ScratchDirectory::ScratchDirectory() {
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) base = "/tmp";
  std::string pattern = (base / "snipwell-e2e-XXXXXX").string();
  // mkdtemp writes the chosen name over the X's in this buffer, so the path is kept only on
  // success.
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDirectory::PathOf(const std::string& name) const {
  return path_ + "/" + name;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  // Closing flushes the buffer first, so a late write error counts here, as does a failed open.
  return !file.fail();
}

std::optional<std::string> ReadFileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file.is_open()) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(file)),
                    std::istreambuf_iterator<char>());
  if (file.bad()) return std::nullopt;
  return bytes;
}

bool SomeProcessHasOpen(const std::string& path) {
  struct stat file;
  if (stat(path.c_str(), &file) != 0) return false;
  std::error_code error;
  for (std::filesystem::directory_iterator process("/proc", error), end;
       !error && process != end; process.increment(error)) {
    // Entries without a readable fd directory set only this inner error, and the outer scan goes
    // on.
    std::error_code fd_error;
    for (std::filesystem::directory_iterator fd(process->path() / "fd",
                                                fd_error);
         !fd_error && fd != end; fd.increment(fd_error)) {
      struct stat opened;
      // stat follows the descriptor's link, so device and inode match even if the file was opened
      // under another name.
      if (stat(fd->path().c_str(), &opened) == 0 &&
          opened.st_dev == file.st_dev && opened.st_ino == file.st_ino) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace e2e
