// How much memory a Linux process may still take, told from the texts of
// /proc/meminfo and of the files of its memory cgroups, whose names for each
// version of cgroup are kept here. These functions only take texts apart and
// make no system call: tests give them the texts of any system, and run them
// on every system; the room check of Linux (linux/memory_room.cc) reads the
// files, and linux/cgroup_path.h tells where the cgroups lie.

#ifndef SNIPWELL_PLATFORM_LINUX_MEMORY_TEXTS_H_
#define SNIPWELL_PLATFORM_LINUX_MEMORY_TEXTS_H_

#include <cstdint>
#include <string>

#include "platform/linux/cgroup_path.h"

namespace platform {

// No limit is known: a file that cannot be read, "max", or a number too large
// to be a real limit.
constexpr std::uint64_t kNoMemoryLimit = UINT64_MAX;

// The files of a memory cgroup that tell its room, as each version names
// them. The keys of the lines of memory.stat that CgroupRoom reads are its
// own business.
struct CgroupFileNames {
  const char* LimitFile;
  const char* UsageFile;
  const char* StatFile;
};

const CgroupFileNames& FileNamesOf(CgroupVersion version);

// The number that follows `key` and one or more spaces at the start of a line
// of `text`, as in "MemAvailable:   24102572 kB" or "inactive_file 4096".
// False when no line has it.
bool FindFieldValue(const std::string& text, const std::string& key,
                    std::uint64_t* value);

// MemAvailable plus SwapFree of /proc/meminfo, in bytes. kNoMemoryLimit when
// the text has no MemAvailable.
std::uint64_t MeminfoRoom(const std::string& meminfo);

// The memory that one cgroup leaves to its processes: its limit less what it
// uses, not counting the clean page cache (active or inactive, less what is
// dirty or under writeback), which the kernel reclaims before it would kill
// anyone. Anonymous memory, tmpfs and shared memory stay counted: without
// swap they cannot be dropped. Each text is the content of the file of that
// name in FileNamesOf(version). kNoMemoryLimit when the limit is unknown or
// there is none.
std::uint64_t CgroupRoom(CgroupVersion version, const std::string& limit,
                         const std::string& usage, const std::string& stat);

// The memory limit that a file such as memory.max holds: kNoMemoryLimit for
// "max", for version 1's "no limit" (2^63 less a page) and for anything that
// is not a number.
std::uint64_t MemoryLimit(const std::string& text);

}  // namespace platform

#endif  // SNIPWELL_PLATFORM_LINUX_MEMORY_TEXTS_H_
