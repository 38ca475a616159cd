// Where the memory cgroups of a Linux process lie, told from the texts of
// /proc/self/cgroup and /proc/self/mountinfo: which line of the mount table
// mounts which kind of cgroup, and which directories of that mount hold the
// process's cgroup and its parents. These functions only take texts apart and
// make no system call: tests give them the texts of any system, and run them
// on every system; the room check of Linux (linux/memory_room.cc) reads the
// files.

#ifndef SNIPWELL_PLATFORM_LINUX_CGROUP_PATH_H_
#define SNIPWELL_PLATFORM_LINUX_CGROUP_PATH_H_

#include <string>
#include <vector>

namespace platform {

// The two kinds of memory cgroup: the memory controller of cgroup version 1,
// and the unified hierarchy of version 2.
enum class CgroupVersion { kVersion1, kUnified };

// True when a line of /proc/self/mountinfo (without its line feed) mounts a
// cgroup file system of either version. The mount table of a system with
// thousands of mounts is megabytes long; only these few lines matter here.
bool IsCgroupMount(const std::string& line);

// The process's memory cgroup of that version as directories of the mounted
// cgroup file system: its own first, then each parent up to the highest one
// that the mount shows. A parent's limit holds for its children as well.
// Empty when the texts of /proc/self/cgroup and /proc/self/mountinfo (or its
// cgroup lines alone) do not tell where it is.
std::vector<std::string> CgroupDirectories(CgroupVersion version,
                                           const std::string& cgroups,
                                           const std::string& mounts);

}  // namespace platform

#endif  // SNIPWELL_PLATFORM_LINUX_CGROUP_PATH_H_
