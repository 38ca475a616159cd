// Memory for a part on POSIX: an anonymous mapping of ordinary pages, which
// the read of the part fills, and so faults in, page by page. Whether a
// large part fits in the memory that the process may still take is the
// system's to tell (memory_posix.h): the kernel hands out a mapping without
// asking whether it can fill it later.
//
// Ordinary pages, without advice (MADV_HUGEPAGE, MADV_POPULATE_WRITE): a
// virtual machine that hands the memory freed by its programs back to its
// host does so in free blocks of 2 MiB and more, so the first touch of a
// huge page costs a fault in the host as well, which makes a part in huge
// pages several times slower for a run that starts cold and faster only for
// runs that follow each other within seconds (the pages case of
// bench/bench.sh measures both again).

#include "platform/memory_posix.h"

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
  if (!HasRoomFor(size)) return nullptr;
  void* mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return mapping == MAP_FAILED ? nullptr : static_cast<char*>(mapping);
}

// The mapping is given back whole, as it was made; there is nothing to do
// about a failure, which would leave address space in use until the end.
void ReleaseBytes(char* memory, std::size_t size) { munmap(memory, size); }

}  // namespace platform
