// The memory that a Linux process may still take, from the texts of the
// kernel's files. Every text that cannot be made sense of means that no
// limit is known from it, never that there is no room.

#include "platform/memory_room.h"

#include <algorithm>
#include <cstddef>

namespace platform {

namespace {

// Version 1 reports "no limit" as the largest multiple of a page below 2^63;
// no real limit comes near this.
constexpr std::uint64_t kLargestLimit = std::uint64_t{1} << 62;

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(separator, start);
    pieces.push_back(text.substr(start, end - start));
    if (end == std::string::npos) return pieces;
    start = end + 1;
  }
}

bool HasWord(const std::string& list, const std::string& word) {
  std::vector<std::string> words = Split(list, ',');
  return std::find(words.begin(), words.end(), word) != words.end();
}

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

std::uint64_t Add(std::uint64_t first, std::uint64_t second) {
  return first > UINT64_MAX - second ? UINT64_MAX : first + second;
}

std::uint64_t Kibibytes(std::uint64_t count) {
  return count > UINT64_MAX / 1024 ? UINT64_MAX : count * 1024;
}

// The path of the process's cgroup in a line "ID:CONTROLLERS:PATH" of
// /proc/self/cgroup: "0::PATH" for the unified hierarchy, and for version 1
// the line whose controllers include "memory".
bool FindCgroupPath(CgroupVersion version, const std::string& cgroups,
                    std::string* path) {
  for (const std::string& line : Split(cgroups, '\n')) {
    std::size_t first = line.find(':');
    std::size_t second = line.find(':', first + 1);
    if (first == std::string::npos || second == std::string::npos) continue;
    std::string id = line.substr(0, first);
    std::string controllers = line.substr(first + 1, second - first - 1);
    bool wanted = version == CgroupVersion::kUnified
                      ? id == "0" && controllers.empty()
                      : HasWord(controllers, "memory");
    if (!wanted) continue;
    *path = line.substr(second + 1);
    return true;
  }
  return false;
}

bool IsOctalDigit(char byte) { return byte >= '0' && byte <= '7'; }

// Names in /proc/self/mountinfo write a space, a tab, a line feed and a
// backslash as a backslash and three octal digits.
std::string Unescape(const std::string& name) {
  std::string plain;
  for (std::size_t at = 0; at < name.size(); ++at) {
    if (name[at] == '\\' && at + 3 < name.size() &&
        IsOctalDigit(name[at + 1]) && IsOctalDigit(name[at + 2]) &&
        IsOctalDigit(name[at + 3])) {
      plain.push_back(static_cast<char>((name[at + 1] - '0') * 64 +
                                        (name[at + 2] - '0') * 8 +
                                        (name[at + 3] - '0')));
      at += 3;
    } else {
      plain.push_back(name[at]);
    }
  }
  return plain;
}

// A line of /proc/self/mountinfo: "ID PARENT MAJOR:MINOR ROOT MOUNT-POINT
// OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER-OPTIONS". The mount of a
// hierarchy shows its cgroup ROOT (the hierarchy's top, or the cgroup of a
// container) at MOUNT-POINT.
bool FindCgroupMount(CgroupVersion version, const std::string& mounts,
                     std::string* root, std::string* mount_point) {
  for (const std::string& line : Split(mounts, '\n')) {
    std::vector<std::string> fields = Split(line, ' ');
    auto dash = std::find(fields.begin(), fields.end(), "-");
    if (dash - fields.begin() < 6 || fields.end() - dash < 4) continue;
    const std::string& type = dash[1];
    bool wanted = version == CgroupVersion::kUnified
                      ? type == "cgroup2"
                      : type == "cgroup" && HasWord(dash[3], "memory");
    if (!wanted) continue;
    *root = Unescape(fields[3]);
    *mount_point = Unescape(fields[4]);
    return true;
  }
  return false;
}

// The cgroup's path below the mount's root: "" for the root itself, else
// "/a/b". False when the cgroup lies outside what the mount shows.
bool PathBelowRoot(const std::string& path, const std::string& root,
                   std::string* below) {
  if (root == "/") {
    *below = path;
  } else if (path == root ||
             path.compare(0, root.size() + 1, root + "/") == 0) {
    *below = path.substr(root.size());
  } else {
    return false;
  }
  if (*below == "/") below->clear();
  if (!below->empty() && (*below)[0] != '/') return false;
  std::vector<std::string> steps = Split(*below, '/');
  return std::find(steps.begin(), steps.end(), "..") == steps.end();
}

}  // namespace

bool FindFieldValue(const std::string& text, const std::string& key,
                    std::uint64_t* value) {
  for (const std::string& line : Split(text, '\n')) {
    if (line.compare(0, key.size(), key) != 0) continue;
    std::size_t at = key.size();
    if (at >= line.size() || line[at] != ' ') continue;
    while (at < line.size() && line[at] == ' ') ++at;
    if (ParseDecimal(line, at, value)) return true;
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
  return Add(Kibibytes(available), Kibibytes(swap));
}

std::uint64_t MemoryLimit(const std::string& text) {
  std::uint64_t limit = 0;
  if (!ParseWholeNumber(text, &limit) || limit >= kLargestLimit) {
    return kNoMemoryLimit;
  }
  return limit;
}

// Version 1 counts the page cache of the whole subtree in "total_" lines, as
// its usage does.
std::uint64_t CgroupRoom(CgroupVersion version, const std::string& limit,
                         const std::string& usage, const std::string& stat) {
  std::uint64_t ceiling = MemoryLimit(limit);
  std::uint64_t used = 0;
  if (ceiling == kNoMemoryLimit || !ParseWholeNumber(usage, &used)) {
    return kNoMemoryLimit;
  }
  std::uint64_t inactive = 0;
  FindFieldValue(stat,
                 version == CgroupVersion::kVersion1 ? "total_inactive_file"
                                                     : "inactive_file",
                 &inactive);
  used = used > inactive ? used - inactive : 0;
  return ceiling > used ? ceiling - used : 0;
}

// A mount point "/" gives the directories "/a/b", "/a" and "": each is
// followed by "/memory.max" and the like, so "" is the root itself.
std::vector<std::string> CgroupDirectories(CgroupVersion version,
                                           const std::string& cgroups,
                                           const std::string& mounts) {
  std::string path;
  std::string root;
  std::string mount_point;
  std::string below;
  if (!FindCgroupPath(version, cgroups, &path) ||
      !FindCgroupMount(version, mounts, &root, &mount_point) ||
      !PathBelowRoot(path, root, &below)) {
    return {};
  }
  if (!mount_point.empty() && mount_point.back() == '/') mount_point.pop_back();
  std::string directory = mount_point + below;
  std::vector<std::string> directories = {directory};
  while (directory.size() > mount_point.size()) {
    directory.erase(directory.rfind('/'));
    directories.push_back(directory);
  }
  return directories;
}

}  // namespace platform
