// Memory for a part on POSIX: anonymous mappings, asked to be backed by
// transparent huge pages. A part of hundreds of megabytes then costs a few
// hundred page faults instead of hundreds of thousands, and nothing fills the
// memory before the read does.
//
// The kernel hands out such a mapping without asking whether the memory will
// be there when the read fills it. Under the limit of a memory cgroup (a
// container, a systemd service with MemoryMax=) a part that does not fit then
// gets the process killed in the middle of the read, without a word. So a
// large part is first compared with the memory that the process may still
// take, and refused like any allocation that fails.

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "platform/memory_room.h"
#include "platform/retry_posix.h"

namespace platform {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} * 1024 * 1024;

// Below this a part is small enough that huge pages would not pay.
constexpr std::size_t kHugePageThreshold = 8 * kHugePage;

std::size_t RoundUp(std::size_t size, std::size_t step) {
  return (size + step - 1) / step * step;
}

// Maps `size` bytes starting on a huge page boundary: it maps one huge page
// more and unmaps the ragged ends.
char* MapAligned(std::size_t size) {
  std::size_t reserved = size + kHugePage;
  void* mapping = mmap(nullptr, reserved, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
  char* start = static_cast<char*>(mapping);
  std::uintptr_t address = reinterpret_cast<std::uintptr_t>(start);
  char* aligned = start + (RoundUp(address, kHugePage) - address);
  // Unmapping the ends of a fresh mapping fails only for arguments that are
  // not page-aligned, which these are; were it to fail, those ends would
  // merely stay mapped and unused.
  if (aligned > start) munmap(start, aligned - start);
  char* end = start + reserved;
  if (end > aligned + size) munmap(aligned + size, end - (aligned + size));
  return aligned;
}

// A part up to this size is not compared with the memory left. The program
// and its libraries take some megabytes anyway, so a process with less than
// this left is about to fail whatever it does, and the lookup (a dozen small
// file reads) is not worth its time for a part that is read in a moment.
constexpr std::size_t kCheckedSize = std::size_t{16} * 1024 * 1024;

// The longest file read here; /proc/self/mountinfo of a system with many
// mounts is the largest, at some tens of kilobytes.
constexpr std::size_t kLargestText = std::size_t{1} << 20;

// The content of a small file of /proc or of a cgroup, read with plain read()
// calls; empty when it cannot be read whole.
std::string ReadSmallFile(const std::string& path) {
  int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return std::string();
  std::string text;
  char chunk[4096];
  for (;;) {
    ssize_t count =
        RetryInterrupted([&] { return read(descriptor, chunk, sizeof chunk); });
    if (count == 0) break;
    if (count < 0 ||
        text.size() + static_cast<std::size_t>(count) > kLargestText) {
      text.clear();
      break;
    }
    text.append(chunk, static_cast<std::size_t>(count));
  }
  close(descriptor);
  return text;
}

// The least room that the process's memory cgroup of that version and its
// parents leave, each of which limits it. A limit that is not set costs only
// the read of its file.
std::uint64_t CgroupRoomOf(CgroupVersion version, const std::string& cgroups,
                           const std::string& mounts) {
  const bool unified = version == CgroupVersion::kUnified;
  const std::string limit_file =
      unified ? "/memory.max" : "/memory.limit_in_bytes";
  const std::string usage_file =
      unified ? "/memory.current" : "/memory.usage_in_bytes";
  std::uint64_t room = kNoMemoryLimit;
  for (const std::string& directory :
       CgroupDirectories(version, cgroups, mounts)) {
    std::string limit = ReadSmallFile(directory + limit_file);
    if (MemoryLimit(limit) == kNoMemoryLimit) continue;
    room = std::min(
        room, CgroupRoom(version, limit, ReadSmallFile(directory + usage_file),
                         ReadSmallFile(directory + "/memory.stat")));
  }
  return room;
}

// The memory of the system (what is free or can be freed, and free swap) and
// of both kinds of cgroup: a system may mount version 1's memory controller
// and the unified hierarchy side by side.
bool FitsInMemory(std::size_t size) {
  std::uint64_t room = MeminfoRoom(ReadSmallFile("/proc/meminfo"));
  if (size > room) return false;
  const std::string cgroups = ReadSmallFile("/proc/self/cgroup");
  const std::string mounts = ReadSmallFile("/proc/self/mountinfo");
  for (CgroupVersion version :
       {CgroupVersion::kVersion1, CgroupVersion::kUnified}) {
    room = std::min(room, CgroupRoomOf(version, cgroups, mounts));
  }
  return size <= room;
}

}  // namespace

char* AllocateBytes(std::size_t size) {
  // Rounded up to huge pages, with the one more that MapAligned maps, a size
  // this close to the end of std::size_t would wrap to a small block. No
  // process has that much address space; on a 32-bit system the room check
  // alone may let it through.
  if (size > std::numeric_limits<std::size_t>::max() - 2 * kHugePage) {
    return nullptr;
  }
  if (size > kCheckedSize && !FitsInMemory(size)) return nullptr;
  if (size < kHugePageThreshold) {
    void* mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return mapping == MAP_FAILED ? nullptr : static_cast<char*>(mapping);
  }
  std::size_t rounded = RoundUp(size, kHugePage);
  char* memory = MapAligned(rounded);
  // The advice is a wish: without huge pages the memory works all the same.
  if (memory != nullptr) madvise(memory, rounded, MADV_HUGEPAGE);
  return memory;
}

// The mapping is given back whole, as it was made; there is nothing to do
// about a failure, which would leave address space in use until the end.
void ReleaseBytes(char* memory, std::size_t size) {
  std::size_t mapped =
      size < kHugePageThreshold ? size : RoundUp(size, kHugePage);
  munmap(memory, mapped);
}

}  // namespace platform
