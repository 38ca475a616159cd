// Memory for a part on POSIX: anonymous mappings, asked to be backed by
// transparent huge pages. A part of hundreds of megabytes then costs a few
// hundred page faults instead of hundreds of thousands, and nothing fills the
// memory before the read does.

#include <sys/mman.h>

#include <cstdint>

#include "platform/memory.h"

namespace platform {

namespace {

constexpr std::size_t kHugePage = std::size_t{2} * 1024 * 1024;

// Below this a part is small enough that huge pages would not pay.
constexpr std::size_t kHugePageThreshold = 8 * kHugePage;

std::size_t RoundUp(std::size_t size, std::size_t step) {
  return (size + step - 1) / step * step;
}

// Maps `size` bytes starting on a huge page boundary: it maps one huge page
// more and unmaps the ragged ends.
char* MapAligned(std::size_t size) {
  std::size_t reserved = size + kHugePage;
  void* mapping = mmap(nullptr, reserved, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return nullptr;
  char* start = static_cast<char*>(mapping);
  std::uintptr_t address = reinterpret_cast<std::uintptr_t>(start);
  char* aligned = start + (RoundUp(address, kHugePage) - address);
  // Unmapping the ends of a fresh mapping fails only for arguments that are
  // not page-aligned, which these are; were it to fail, those ends would
  // merely stay mapped and unused.
  if (aligned > start) munmap(start, aligned - start);
  char* end = start + reserved;
  if (end > aligned + size) munmap(aligned + size, end - (aligned + size));
  return aligned;
}

}  // namespace

char* AllocateBytes(std::size_t size) {
  if (size < kHugePageThreshold) {
    void* mapping = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return mapping == MAP_FAILED ? nullptr : static_cast<char*>(mapping);
  }
  std::size_t rounded = RoundUp(size, kHugePage);
  char* memory = MapAligned(rounded);
  // The advice is a wish: without huge pages the memory works all the same.
  if (memory != nullptr) madvise(memory, rounded, MADV_HUGEPAGE);
  return memory;
}

// The mapping is given back whole, as it was made; there is nothing to do
// about a failure, which would leave address space in use until the end.
void ReleaseBytes(char* memory, std::size_t size) {
  std::size_t mapped =
      size < kHugePageThreshold ? size : RoundUp(size, kHugePage);
  munmap(memory, mapped);
}

}  // namespace platform
