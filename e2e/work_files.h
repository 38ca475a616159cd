// The working files of the end-to-end tests: a scratch directory of their
// own, whole files written and read byte for byte, and whether some process
// holds a file open.

#ifndef SNIPWELL_E2E_WORK_FILES_H_
#define SNIPWELL_E2E_WORK_FILES_H_

#include <optional>
#include <string>

namespace e2e {

// A fresh, empty directory of its own, removed with all its content when the
// object goes away.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  // The absolute path of the directory; empty if it could not be made.
  const std::string& Path() const { return path_; }
  // The absolute path of a name inside the directory.
  std::string PathOf(const std::string& name) const;

 private:
  std::string path_;
};

// Writes the bytes into a file, replacing its content. False on failure.
bool WriteFileBytes(const std::string& path, const std::string& bytes);

// The exact bytes of a file, or nothing when it cannot be read.
std::optional<std::string> ReadFileBytes(const std::string& path);

// True when some process has a descriptor open on the file at `path`, as
// /proc/PID/fd tells for every process that the test may look at.
bool SomeProcessHasOpen(const std::string& path);

}  // namespace e2e

#endif  // SNIPWELL_E2E_WORK_FILES_H_
