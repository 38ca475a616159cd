// Memory for a part on POSIX: an anonymous mapping of ordinary pages, which
// the read of the part fills, and so faults in, page by page. Whether a
// large part fits in the memory that the process may still take is the
// system's to tell (memory_posix.h): the kernel hands out a mapping without
// asking whether it can fill it later.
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
