// A file held open by another program while the program under test runs, so
// that the program meets the file as one in use.
//
// For a Linux program the test process itself holds the file. For the
// Windows program the holder (SNIPWELL_HOLDER, e2e/windows/holder_win32.cc)
// does, started under the same prefix: the sharing rules of the program's
// system are kept only among its own programs. The holder lets everyone else
// read, write and delete the file, so that a refusal comes from the program's
// own open.

#ifndef SNIPWELL_E2E_HOLDER_H_
#define SNIPWELL_E2E_HOLDER_H_

#include <fcntl.h>
#include <sys/types.h>

#include <string>

namespace e2e {

// How a FileHolder opens its file.
enum class HoldAccess { kRead, kWrite, kReadWrite };

// Each access, with the flags of the open when the test process holds the
// file, the word with which the Windows holder is told it, and its name in a
// test's trace.
struct HoldAccessRow {
  HoldAccess Access;
  int OpenFlags;
  const char* Word;
  const char* Name;
};

inline constexpr HoldAccessRow kHoldAccesses[] = {
    {HoldAccess::kRead, O_RDONLY, "read", "held for reading"},
    {HoldAccess::kWrite, O_WRONLY, "write", "held for writing"},
    {HoldAccess::kReadWrite, O_RDWR, "readwrite",
     "held for reading and writing"}};

// Keeps a file open from its construction to its end.
class FileHolder {
 public:
  FileHolder(const std::string& path, HoldAccess access);
  ~FileHolder();
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;

  // Empty while the file is held; otherwise why it is not.
  const std::string& Failure() const { return failure_; }
  // The test process's own descriptor of the file, for a test that acts on
  // it as its holder (a lease); negative when the holder is a process.
  int OwnDescriptor() const { return descriptor_; }

 private:
  void HoldInThisProcess(const std::string& path, HoldAccess access);
  void StartHolder(const std::string& path, HoldAccess access);

  // The test process's own descriptor of the file.
  int descriptor_ = -1;
  // The holder, and the test's end of the pipe that is its standard input.
  pid_t holder_ = -1;
  int holder_input_ = -1;
  std::string failure_;
};

}  // namespace e2e

#endif  // SNIPWELL_E2E_HOLDER_H_
