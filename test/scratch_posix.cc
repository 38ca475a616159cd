// The scratch folder and streams of the platform tests on POSIX.

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/retry_posix.h"
#include "test/scratch.h"
#include "test/stream_conditions_posix.h"

namespace scratch {

namespace {

// The scratch folder of the process, with the separator at its end; empty
// while there is none. FreshFolder names it.
std::string& Folder() {
  static std::string folder;
  return folder;
}

// Removes the entries of the folder; it holds no subfolders but those that
// the tests create empty.
void EmptyFolder() {
  DIR* directory = opendir(Folder().c_str());
  if (directory == nullptr) return;
  while (dirent* entry = readdir(directory)) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string path = Folder() + name;
    struct stat status;
    bool is_folder =
        lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    EXPECT_EQ(is_folder ? rmdir(path.c_str()) : unlink(path.c_str()), 0)
        << path;
  }
  EXPECT_EQ(closedir(directory), 0);
}

// The flags of an open for each access.
struct AccessFlags {
  Access Kind;
  int Flags;
};

constexpr AccessFlags kAccessFlags[] = {{Access::kRead, O_RDONLY},
                                        {Access::kWrite, O_WRONLY},
                                        {Access::kReadWrite, O_RDWR}};

int Flags(Access access) {
  return std::find_if(
             std::begin(kAccessFlags), std::end(kAccessFlags),
             [&](const AccessFlags& row) { return row.Kind == access; })
      ->Flags;
}

// What standard input (0), output (1) and error (2) were before a test
// pointed them elsewhere: a copy of the descriptor, or kClosed when there was
// none.
constexpr int kUnsaved = -1;
constexpr int kClosed = -2;
int Saved[3] = {kUnsaved, kUnsaved, kUnsaved};

void Redirect(int target, Stream stream) {
  // What the test framework has printed so far belongs to the old output.
  std::fflush(stdout);
  if (Saved[target] == kUnsaved) {
    int copy = fcntl(target, F_DUPFD_CLOEXEC, 3);
    Saved[target] = copy >= 0 ? copy : kClosed;
  }
  if (stream == kNoStream) {
    close(target);
  } else {
    ASSERT_EQ(dup2(static_cast<int>(stream), target), target);
  }
}

void Restore(int target) {
  if (Saved[target] == kUnsaved) return;
  if (Saved[target] == kClosed) {
    close(target);
  } else {
    EXPECT_EQ(dup2(Saved[target], target), target);
    close(Saved[target]);
  }
  Saved[target] = kUnsaved;
}

}  // namespace

// The folder is the process's from one test to the next while it is there;
// once it is gone a new one is made under a new name, which mkdtemp gives
// no other: neither another process's, nor that of a folder left behind by
// a process of the same ID.
std::string FreshFolder() {
  struct stat status;
  if (!Folder().empty() && lstat(Folder().c_str(), &status) == 0) {
    EmptyFolder();
    return Folder();
  }
  char name[] = "platform_test_scratch_XXXXXX";
  EXPECT_NE(mkdtemp(name), nullptr) << std::strerror(errno);
  Folder() = std::string(name) + "/";
  return Folder();
}

void RemoveFolder() {
  EmptyFolder();
  EXPECT_EQ(rmdir(Folder().c_str()), 0);
  Folder().clear();
}

void MakeFolder(const std::string& name) {
  ASSERT_EQ(mkdir(name.c_str(), 0777), 0) << name;
}

void WriteWholeFile(const std::string& name, const std::string& content) {
  int file = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  ASSERT_GE(file, 0) << name;
  WriteStream(file, content);
  EXPECT_EQ(close(file), 0);
}

void WriteAt(const std::string& name, std::int64_t position,
             const std::string& content) {
  int file = open(name.c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(file, 0) << name;
  EXPECT_EQ(pwrite(file, content.data(), content.size(),
                   static_cast<off_t>(position)),
            static_cast<ssize_t>(content.size()));
  EXPECT_EQ(close(file), 0);
}

void SetLastWriteTime(const std::string& name, int year, int month, int day) {
  struct tm noon = {};
  noon.tm_year = year - 1900;
  noon.tm_mon = month - 1;
  noon.tm_mday = day;
  noon.tm_hour = 12;
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = timegm(&noon);
  times[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, name.c_str(), times, 0), 0) << name;
}

std::string NullDevice() { return "/dev/null"; }

// O_NONBLOCK makes the open fail at once where another open would wait for a
// lease (EWOULDBLOCK), and makes it succeed on a FIFO without a writer; it is
// taken off again, so that the stream is read and written as usual. A
// terminal opened here never becomes the test's controlling terminal.
Stream OpenShared(const std::string& name, Access access) {
  int file =
      open(name.c_str(), Flags(access) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (file < 0) return kNoStream;
  SetNonBlocking(file, false);
  return file;
}

void MakePipe(Stream* reader, Stream* writer) {
  int ends[2] = {-1, -1};
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  *reader = ends[0];
  *writer = ends[1];
}

void WriteStream(Stream stream, const std::string& content) {
  std::size_t done = 0;
  while (done < content.size()) {
    ssize_t result = platform::RetryInterrupted([&] {
      return write(static_cast<int>(stream), content.data() + done,
                   content.size() - done);
    });
    ASSERT_GT(result, 0) << std::strerror(errno);
    done += static_cast<std::size_t>(result);
  }
}

std::string ReadStream(Stream stream, std::size_t capacity) {
  std::string buffer(capacity, '\0');
  ssize_t result = platform::RetryInterrupted(
      [&] { return read(static_cast<int>(stream), &buffer[0], capacity); });
  buffer.resize(result > 0 ? static_cast<std::size_t>(result) : 0);
  return buffer;
}

void CloseStream(Stream stream) {
  EXPECT_EQ(close(static_cast<int>(stream)), 0);
}

void UseAsInput(Stream stream) { Redirect(0, stream); }

void UseAsOutput(Stream stream) { Redirect(1, stream); }

void UseAsError(Stream stream) { Redirect(2, stream); }

void RestoreStandardStreams() {
  std::fflush(stdout);
  Restore(0);
  Restore(1);
  Restore(2);
}

bool RunsUnderWine() { return false; }

}  // namespace scratch
