// Memory for a part on POSIX: an anonymous mapping of ordinary pages, which
// the read of the part fills, and so faults in, page by page.
//
// The kernel hands out such a mapping without asking whether the memory will
// be there when the read fills it. Under the limit of a memory cgroup (a
// container, a systemd service with MemoryMax=) a part that does not fit then
// gets the process killed in the middle of the read, without a word. So a
// large part is first compared with the memory that the process may still
// take, and refused like any allocation that fails. That room check
// (memory_posix.h) reads its files below a root folder, so that tests can
// give it the files of other systems.
//
// Why ordinary pages, and no advice: a virtual machine that hands the memory
// its programs free back to its host (a balloon with free page reporting)
// gives back whole free blocks of 2 MiB and more, and the first touch of a
// page in such a block costs a fault in the host as well. A transparent huge
// page is such a block, so a mapping advised to use them (MADV_HUGEPAGE)
// meets that cost on every page unless another program freed the memory a
// moment before; ordinary pages come first from the smaller free blocks,
// which the kernel never reports, and of those a busy system has gigabytes.
// Measured on such a machine (ext4, 24 GiB, a 1.1 GB source in the page
// cache): "write first 1000 MB" of it over /dev/null after "yes", which
// reads the part into memory and costs nothing more, in seconds, median and
// range of 5 runs (10 warm), cold after 20 s idle, warm right after another
// run of the same build:
//
//   memory for the part             cold              warm
//   ------------------------------  ----------------  ----------------
//   ordinary pages, read faults in  0.84 (0.72-1.05)  0.81 (0.72-1.16)
//   ordinary, MADV_POPULATE_WRITE   0.89 (0.81-1.39)  0.73 (0.69-1.11)
//   huge pages, read faults in      3.40 (3.05-3.50)  0.33 (0.20-3.19)
//   huge, MADV_POPULATE_WRITE       3.11 (3.00-3.26)  0.27 (0.22-2.81)
//
// and in a second series, each build in turn after 20 s idle (6 runs each):
// ordinary pages 1.13 (0.94-1.37), huge pages 4.22 (2.32-5.25), huge pages
// populated 4.33 (0.42-4.89). Huge pages win only when the run before freed
// huge pages of its own less than about 2 s earlier; after a run that took
// ordinary ones they are cold again. The command that users run cold shows
// it too: "read first 200 MB" into a file took 0.35 s (0.35-0.37) cold and
// 0.46 s (0.45-0.49) warm with ordinary pages, and 1.02 s (0.24-1.77) cold
// and 0.47 s (0.30-1.07) warm with huge pages. Populating the mapping before
// the read gains nothing that the spread does not hide. So ordinary pages:
// three to four times faster cold, and slower only for runs of this path
// that follow each other within a few seconds, by 0.5 s per GB; a person who
// starts the runs, reads the pages or answers "yes" leaves more time between
// them.

#include "platform/memory_posix.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <utility>

#include "platform/cgroup_path.h"
#include "platform/memory.h"
#include "platform/memory_room.h"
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
// parents leave, each of which limits it. A limit that is not set costs only
// the read of its file. `base` is the root of the tree of files, without a
// final '/'.
std::uint64_t CgroupRoomOf(const std::string& base, CgroupVersion version,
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
    room = std::min(room, CgroupRoomOf(base, version, cgroups, mounts));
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

char* AllocateBytes(std::size_t size) {
  if (size > kCheckedSize && !FitsInMemory("/", size)) return nullptr;
  void* mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return mapping == MAP_FAILED ? nullptr : static_cast<char*>(mapping);
}

// The mapping is given back whole, as it was made; there is nothing to do
// about a failure, which would leave address space in use until the end.
void ReleaseBytes(char* memory, std::size_t size) { munmap(memory, size); }

}  // namespace platform
