// The memory that a Linux process may still take, from the texts of the
// kernel's files. Every text that cannot be made sense of means that no
// limit is known from it, never that there is no room.

#include "platform/linux/memory_texts.h"

#include <cstddef>

namespace platform {

namespace {

// Version 1 reports "no limit" as the largest multiple of a page below 2^63;
// no real limit comes near this.
constexpr std::uint64_t kLargestLimit = std::uint64_t{1} << 62;

constexpr CgroupFileNames kVersion1Names = {
    "memory.limit_in_bytes", "memory.usage_in_bytes", "memory.stat"};

constexpr CgroupFileNames kUnifiedNames = {"memory.max", "memory.current",
                                           "memory.stat"};

// The keys of the lines of memory.stat that count the page cache, as each
// version names them. Version 1 counts the page cache of the whole subtree
// in the "total_" lines, as its usage does; its lines without "total_" leave
// out the cgroup's children.
struct StatKeys {
  const char* ActiveFile;
  const char* InactiveFile;
  const char* Dirty;
  const char* Writeback;
};

constexpr StatKeys kVersion1Keys = {"total_active_file", "total_inactive_file",
                                    "total_dirty", "total_writeback"};

constexpr StatKeys kUnifiedKeys = {"active_file", "inactive_file", "file_dirty",
                                   "file_writeback"};

// The decimal number from `start` to the end of `text`, or up to the first
// byte that is no digit. Too large a number becomes UINT64_MAX.
bool ParseDecimal(const std::string& text, std::size_t start,
                  std::uint64_t* value) {
  std::size_t at = start;
  *value = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    auto digit = static_cast<std::uint64_t>(text[at] - '0');
    *value =
        *value > (UINT64_MAX - digit) / 10 ? UINT64_MAX : *value * 10 + digit;
  }
  return at > start;
}

// A file of a single number, such as memory.current, ends in a line feed.
bool ParseWholeNumber(std::string text, std::uint64_t* value) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
    text.pop_back();
  }
  if (text.find_first_not_of("0123456789") != std::string::npos) return false;
  return ParseDecimal(text, 0, value);
}

// The sum, or UINT64_MAX when it would not fit.
std::uint64_t SaturatingSum(std::uint64_t first, std::uint64_t second) {
  return first > UINT64_MAX - second ? UINT64_MAX : first + second;
}

// The difference, or 0 when `second` is the larger.
std::uint64_t SaturatingDifference(std::uint64_t first, std::uint64_t second) {
  return first > second ? first - second : 0;
}

// The bytes of `count` kibibytes, or UINT64_MAX when they would not fit.
std::uint64_t BytesOfKibibytes(std::uint64_t count) {
  return count > UINT64_MAX / 1024 ? UINT64_MAX : count * 1024;
}

// The value of a line of memory.stat; 0 when the line is missing, as an
// older kernel may leave out a kind of page that it does not count.
std::uint64_t StatValue(const std::string& stat, const char* key) {
  std::uint64_t value = 0;
  if (!FindFieldValue(stat, key, &value)) return 0;
  return value;
}

// The page cache that the kernel can drop at once: the file pages of both
// lists, less those that must first be written (dirty ones, and those being
// written).
std::uint64_t CleanFileCache(CgroupVersion version, const std::string& stat) {
  const StatKeys& keys =
      version == CgroupVersion::kVersion1 ? kVersion1Keys : kUnifiedKeys;
  std::uint64_t cache = SaturatingSum(StatValue(stat, keys.ActiveFile),
                                      StatValue(stat, keys.InactiveFile));
  cache = SaturatingDifference(cache, StatValue(stat, keys.Dirty));
  return SaturatingDifference(cache, StatValue(stat, keys.Writeback));
}

}  // namespace

const CgroupFileNames& FileNamesOf(CgroupVersion version) {
  return version == CgroupVersion::kVersion1 ? kVersion1Names : kUnifiedNames;
}

// Each line is looked at in place; the number ends at the line feed, which
// is no digit.
bool FindFieldValue(const std::string& text, const std::string& key,
                    std::uint64_t* value) {
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::size_t at = start + key.size();
    if (at < end && text.compare(start, key.size(), key) == 0 &&
        text[at] == ' ') {
      while (at < end && text[at] == ' ') ++at;
      if (ParseDecimal(text, at, value)) return true;
    }
    start = end + 1;
  }
  return false;
}

std::uint64_t MeminfoRoom(const std::string& meminfo) {
  std::uint64_t available = 0;
  if (!FindFieldValue(meminfo, "MemAvailable:", &available)) {
    return kNoMemoryLimit;
  }
  std::uint64_t swap = 0;
  FindFieldValue(meminfo, "SwapFree:", &swap);
  return SaturatingSum(BytesOfKibibytes(available), BytesOfKibibytes(swap));
}

std::uint64_t MemoryLimit(const std::string& text) {
  std::uint64_t limit = 0;
  if (!ParseWholeNumber(text, &limit) || limit >= kLargestLimit) {
    return kNoMemoryLimit;
  }
  return limit;
}

std::uint64_t CgroupRoom(CgroupVersion version, const std::string& limit,
                         const std::string& usage, const std::string& stat) {
  std::uint64_t ceiling = MemoryLimit(limit);
  std::uint64_t used = 0;
  if (ceiling == kNoMemoryLimit || !ParseWholeNumber(usage, &used)) {
    return kNoMemoryLimit;
  }
  used = SaturatingDifference(used, CleanFileCache(version, stat));
  return SaturatingDifference(ceiling, used);
}

}  // namespace platform
