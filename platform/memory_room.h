// How much memory a Linux process may still take, told from the texts of
// /proc/meminfo, /proc/self/cgroup, /proc/self/mountinfo and the files of its
// memory cgroups. These functions only take texts apart and make no system
// call, so they hold for the texts of any system, on any system; the POSIX
// memory layer (memory_posix.cc) reads the files.

#ifndef SNIPWELL_PLATFORM_MEMORY_ROOM_H_
#define SNIPWELL_PLATFORM_MEMORY_ROOM_H_

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// No limit is known: a file that cannot be read, "max", or a number too large
// to be a real limit.
constexpr std::uint64_t kNoMemoryLimit = UINT64_MAX;

// The two kinds of memory cgroup: the memory controller of cgroup version 1,
// and the unified hierarchy of version 2.
enum class CgroupVersion { kVersion1, kUnified };

// The number that follows `key` and one or more spaces at the start of a line
// of `text`, as in "MemAvailable:   24102572 kB" or "inactive_file 4096".
// False when no line has it.
bool FindFieldValue(const std::string& text, const std::string& key,
                    std::uint64_t* value);

// MemAvailable plus SwapFree of /proc/meminfo, in bytes. kNoMemoryLimit when
// the text has no MemAvailable.
std::uint64_t MeminfoRoom(const std::string& meminfo);

// The memory that one cgroup leaves to its processes: its limit less what it
// uses, not counting the inactive page cache, which the kernel reclaims
// before it would kill anyone. Each text is a file's content: memory.max,
// memory.current, memory.stat (version 2) or memory.limit_in_bytes,
// memory.usage_in_bytes, memory.stat (version 1). kNoMemoryLimit when the
// limit is unknown or there is none.
std::uint64_t CgroupRoom(CgroupVersion version, const std::string& limit,
                         const std::string& usage, const std::string& stat);

// The memory limit that a file such as memory.max holds: kNoMemoryLimit for
// "max", for version 1's "no limit" (2^63 less a page) and for anything that
// is not a number.
std::uint64_t MemoryLimit(const std::string& text);

// The process's memory cgroup of that version as directories of the mounted
// cgroup file system: its own first, then each parent up to the highest one
// that the mount shows. A parent's limit holds for its children as well.
// Empty when the texts of /proc/self/cgroup and /proc/self/mountinfo do not
// tell where it is.
std::vector<std::string> CgroupDirectories(CgroupVersion version,
                                           const std::string& cgroups,
                                           const std::string& mounts);

}  // namespace platform

#endif  // SNIPWELL_PLATFORM_MEMORY_ROOM_H_
