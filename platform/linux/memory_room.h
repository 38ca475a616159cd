// The room check of Linux: whether a large part fits in the memory that the
// process may still take. The memory layer (memory_posix.cc) asks it about
// the files of the system itself, through HasRoomFor; tests ask it about a
// tree of files of their own that stands for another system (cgroup
// version 1 or 2, both, or a container).

#ifndef SNIPWELL_PLATFORM_LINUX_MEMORY_ROOM_H_
#define SNIPWELL_PLATFORM_LINUX_MEMORY_ROOM_H_

#include <cstddef>
#include <string>

namespace platform {

// True when `size` bytes fit in the memory of the system (what is free or
// can be freed, and free swap) and in the room that every memory cgroup of
// the process leaves, of either version. The files /proc/meminfo,
// /proc/self/cgroup, /proc/self/mountinfo and those of the cgroups are read
// below the folder `root`: "/" for the system's own. False also when memory
// for the texts of those files runs out, as the part would not fit then
// either.
bool FitsInMemory(const std::string& root, std::size_t size);

}  // namespace platform

#endif  // SNIPWELL_PLATFORM_LINUX_MEMORY_ROOM_H_
