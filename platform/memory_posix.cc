// Memory for a part on a POSIX system that has nothing beyond POSIX: an
// anonymous mapping of the size, nothing more. There is no room check: the
// system may hand out a mapping that it cannot fill later, and a part larger
// than the memory that the process may still take then fails in the read,
// or gets the process killed, instead of being the read error at once. A
// port supplies the system's own check where it has limits of its own, as
// Linux does for its memory cgroups (memory_linux.cc).

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <limits>

#include "platform/memory.h"

namespace platform {

char* AllocateBytes(std::size_t size) {
  // The system rounds the size up to whole pages; a size this close to the
  // end of std::size_t would wrap to a small block.
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  if (size > std::numeric_limits<std::size_t>::max() - page) return nullptr;
  void* mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return mapping == MAP_FAILED ? nullptr : static_cast<char*>(mapping);
}

// There is nothing to do about a failure, which would leave address space in
// use until the end.
void ReleaseBytes(char* memory, std::size_t size) { munmap(memory, size); }

}  // namespace platform
