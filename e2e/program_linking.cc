// The ELF reader of program_linking.h. It reads the file header and the
// program headers, nothing else:
//
//   bytes 0-3    "\x7f" "ELF"
//   byte 4       the class: 1 for 32-bit, 2 for 64-bit
//   byte 5       the byte order: 1 little-endian, 2 big-endian
//   e_phoff      the offset of the program headers (32-bit: at 28, 4 bytes;
//                64-bit: at 32, 8 bytes)
//   e_phentsize  the size of one header (32-bit: at 42; 64-bit: at 54)
//   e_phnum      their number (32-bit: at 44; 64-bit: at 56)
//
// A program header begins with its type, 4 bytes, in both classes; the type
// PT_INTERP (3) names the dynamic loader.

#include "program_linking.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "work_files.h"

namespace e2e {
namespace {

constexpr std::uint64_t kInterpreterType = 3;

// An unsigned number of `size` bytes at `offset`, in the file's byte order;
// nothing when the file ends before it.
std::optional<std::uint64_t> NumberAt(const std::string& bytes,
                                      std::uint64_t offset, std::size_t size,
                                      bool big_endian) {
  if (offset > bytes.size() || bytes.size() - offset < size) return {};
  std::uint64_t number = 0;
  for (std::size_t index = 0; index < size; ++index) {
    const std::size_t at = big_endian ? index : size - 1 - index;
    number = number << 8 | static_cast<unsigned char>(bytes[offset + at]);
  }
  return number;
}

}  // namespace

Linking ProgramLinking(const std::string& path) {
  const std::optional<std::string> bytes = ReadFileBytes(path);
  if (!bytes ||
      bytes->compare(0, 4,
                     "\x7f"
                     "ELF") != 0 ||
      bytes->size() < 6) {
    return Linking::kNotElf;
  }
  const char elf_class = (*bytes)[4];
  const char order = (*bytes)[5];
  if ((elf_class != 1 && elf_class != 2) || (order != 1 && order != 2)) {
    return Linking::kNotElf;
  }
  const bool wide = elf_class == 2;
  const bool big_endian = order == 2;
  const std::optional<std::uint64_t> table =
      NumberAt(*bytes, wide ? 32 : 28, wide ? 8 : 4, big_endian);
  const std::optional<std::uint64_t> entry_size =
      NumberAt(*bytes, wide ? 54 : 42, 2, big_endian);
  const std::optional<std::uint64_t> count =
      NumberAt(*bytes, wide ? 56 : 44, 2, big_endian);
  if (!table || !entry_size || !count) return Linking::kNotElf;
  for (std::uint64_t index = 0; index < *count; ++index) {
    const std::optional<std::uint64_t> type =
        NumberAt(*bytes, *table + index * *entry_size, 4, big_endian);
    if (!type) return Linking::kNotElf;
    if (*type == kInterpreterType) return Linking::kDynamic;
  }
  return Linking::kStatic;
}

std::string LinkingName(Linking linking) {
  switch (linking) {
    case Linking::kDynamic:
      return "dynamic";
    case Linking::kStatic:
      return "static";
    case Linking::kNotElf:
      break;
  }
  return "none";
}

}  // namespace e2e
