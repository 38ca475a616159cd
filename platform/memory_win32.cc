// Memory for a part on Windows: VirtualAlloc straight from the system. The
// pages are committed at once, so a part that cannot be had is refused here
// and not at the read; the system maps each page, zero-filled, only when the
// read first touches it. The commit is counted against the system's commit
// limit and against the memory limits of any job object that holds the
// process (a container's, a service's), so there is nothing to look up
// beforehand: a part beyond them fails right here.

#include <windows.h>

#include "platform/memory.h"

namespace platform {

char* AllocateBytes(std::size_t size) {
  return static_cast<char*>(
      VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
}

// MEM_RELEASE gives back the whole reservation and takes a size of 0. Its
// result is not looked at: only an address that VirtualAlloc did not hand out
// is refused, such a block is not ours to give back, the interface has no way
// to report it, and whatever the process holds is returned when it ends.
void ReleaseBytes(char* memory, std::size_t) {
  VirtualFree(memory, 0, MEM_RELEASE);
}

}  // namespace platform
