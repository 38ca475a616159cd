// What the POSIX memory layer (memory_posix.cc) leaves to the system, as
// POSIX has no call for it: whether a part fits in the memory that the
// process may still take. Each POSIX system supplies it in a file of its
// own, or in the plain form, which CMake picks by the system's capabilities
// (cmake/platform.cmake):
//
//   system   room check
//   -------  ----------------------------------------------------------
//   linux    the memory of the system and the room that every memory
//            cgroup of the process leaves (linux/memory_room.cc)
//   posix    none: every part is mapped, and one that the system cannot
//            fill fails in the read, or gets the process killed, instead
//            of being the read error at once (memory_room_plain.cc)

#ifndef SNIPWELL_PLATFORM_MEMORY_POSIX_H_
#define SNIPWELL_PLATFORM_MEMORY_POSIX_H_

#include <cstddef>

namespace platform {

// True when a part of `size` bytes may be taken: false only when the system
// can tell that it does not fit.
bool HasRoomFor(std::size_t size);

}  // namespace platform

#endif  // SNIPWELL_PLATFORM_MEMORY_POSIX_H_
