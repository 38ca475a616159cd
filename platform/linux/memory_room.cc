// The room check of Linux: whether a part fits in the memory that the
// process may still take.
//
// The kernel hands out an anonymous mapping without asking whether the memory
// will be there when the read fills it. Under the limit of a memory cgroup (a
// container, a systemd service with MemoryMax=) a part that does not fit then
// gets the process killed in the middle of the read, without a word. So a
// large part is first compared with the memory that the process may still
// take (memory of the system, and the room that each memory cgroup of the
// process leaves), and refused like any allocation that fails. The check
// reads its files below a root folder (linux/memory_room.h), so that tests
// can give it the files of other systems.

#include "platform/linux/memory_room.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "platform/linux/cgroup_path.h"
#include "platform/linux/memory_texts.h"
#include "platform/memory_posix.h"
#include "platform/retry_posix.h"

namespace platform {

namespace {

// A part up to this size is not compared with the memory left. The program
// and its libraries take some megabytes anyway, so a process with less than
// this left is about to fail whatever it does, and the lookup (a dozen small
// file reads) is not worth its time for a part that is read in a moment.
constexpr std::size_t kCheckedSize = std::size_t{16} * 1024 * 1024;

// The longest file read whole here; /proc/meminfo and memory.stat, the
// largest, hold some kilobytes. The mount table has no such bound: a system
// with thousands of mounts has one of megabytes, of which only the few lines
// of cgroup mounts are kept.
constexpr std::size_t kLargestText = std::size_t{1} << 20;

// What of a file is read.
enum class Keep { kWholeFile, kCgroupMounts };

// Moves the lines at the start of `pending` that mount a cgroup, each with
// its line feed, to the end of `kept`, and drops the other lines. What
// follows the last line feed, the start of a line, stays in `pending`.
void KeepCgroupMounts(std::string* pending, std::string* kept) {
  std::size_t start = 0;
  for (std::size_t end; (end = pending->find('\n', start)) != std::string::npos;
       start = end + 1) {
    std::string line = pending->substr(start, end - start);
    if (IsCgroupMount(line)) kept->append(line).push_back('\n');
  }
  pending->erase(0, start);
}

// Reads the open file to its end with plain read() calls, into `text`: the
// whole file, or the cgroup mounts of a mount table. False after a failed
// read, or when a whole file is longer than kLargestText.
bool ReadOpenFile(int descriptor, Keep keep, std::string* text) {
  std::string pending;
  char chunk[4096];
  for (;;) {
    ssize_t count =
        RetryInterrupted([&] { return read(descriptor, chunk, sizeof chunk); });
    if (count < 0) return false;
    if (count == 0) break;
    pending.append(chunk, static_cast<std::size_t>(count));
    if (keep == Keep::kCgroupMounts) {
      KeepCgroupMounts(&pending, text);
    } else if (pending.size() > kLargestText) {
      return false;
    }
  }
  if (keep == Keep::kWholeFile) {
    *text = std::move(pending);
  } else if (!pending.empty()) {
    // The last line, which has no line feed.
    pending.push_back('\n');
    KeepCgroupMounts(&pending, text);
  }
  return true;
}

// The content of a file of /proc or of a cgroup (see ReadOpenFile); empty
// when it cannot be read. The descriptor is closed also when memory for the
// text runs out on the way.
std::string ReadFile(const std::string& path, Keep keep) {
  int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return std::string();
  std::string text;
  bool complete = false;
  try {
    complete = ReadOpenFile(descriptor, keep, &text);
  } catch (const std::bad_alloc&) {
    close(descriptor);
    throw;
  }
  close(descriptor);
  return complete ? text : std::string();
}

std::string ReadSmallFile(const std::string& path) {
  return ReadFile(path, Keep::kWholeFile);
}

// The least room that the process's memory cgroup of that version and its
// parents leave, each of which limits it; CgroupRoom tells the room of one.
// A limit that is not set costs only the read of its file. `base` is the root
// of the tree of files, without a final '/'.
std::uint64_t LeastCgroupRoom(const std::string& base, CgroupVersion version,
                              const std::string& cgroups,
                              const std::string& mounts) {
  const CgroupFileNames& names = FileNamesOf(version);
  std::uint64_t room = kNoMemoryLimit;
  for (const std::string& directory :
       CgroupDirectories(version, cgroups, mounts)) {
    const std::string folder = base + directory + "/";
    std::string limit = ReadSmallFile(folder + names.LimitFile);
    if (MemoryLimit(limit) == kNoMemoryLimit) continue;
    room = std::min(room, CgroupRoom(version, limit,
                                     ReadSmallFile(folder + names.UsageFile),
                                     ReadSmallFile(folder + names.StatFile)));
  }
  return room;
}

// The memory of the system and of both kinds of cgroup: a system may mount
// version 1's memory controller and the unified hierarchy side by side.
std::uint64_t MemoryRoom(const std::string& base) {
  std::uint64_t room = MeminfoRoom(ReadSmallFile(base + "/proc/meminfo"));
  const std::string cgroups = ReadSmallFile(base + "/proc/self/cgroup");
  const std::string mounts =
      ReadFile(base + "/proc/self/mountinfo", Keep::kCgroupMounts);
  for (CgroupVersion version :
       {CgroupVersion::kVersion1, CgroupVersion::kUnified}) {
    room = std::min(room, LeastCgroupRoom(base, version, cgroups, mounts));
  }
  return room;
}

}  // namespace

// The texts of the files are the only memory taken here, and the only
// exception there can be.
bool FitsInMemory(const std::string& root, std::size_t size) {
  try {
    std::string base = root;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return size <= MemoryRoom(base);
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool HasRoomFor(std::size_t size) {
  return size <= kCheckedSize || FitsInMemory("/", size);
}

}  // namespace platform
