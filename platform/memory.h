// Memory for a part, which may be up to 2 GiB.

#ifndef SNIPWELL_PLATFORM_MEMORY_H_
#define SNIPWELL_PLATFORM_MEMORY_H_

#include <cstddef>

namespace platform {

// Reserves `size` bytes (above 0) whose content is undefined. nullptr when the
// memory cannot be had; never an exception or an abort.
char* AllocateBytes(std::size_t size);

// Gives back what AllocateBytes returned, with the same size.
void ReleaseBytes(char* memory, std::size_t size);

}  // namespace platform

#endif  // SNIPWELL_PLATFORM_MEMORY_H_
