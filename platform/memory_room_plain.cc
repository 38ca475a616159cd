// The room check where the system has none: the plain form of a POSIX
// system without one (memory_posix.h). The system may hand out a mapping
// that it cannot fill later, and a part larger than the memory that the
// process may still take then fails in the read, or gets the process
// killed, instead of being the read error at once. A port supplies the
// system's own check where it has limits of its own, as Linux does for its
// memory cgroups (linux/memory_room.cc).

#include <cstddef>

#include "platform/memory_posix.h"

namespace platform {

bool HasRoomFor(std::size_t) { return true; }

}  // namespace platform
