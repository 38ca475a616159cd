// Where the memory cgroups of a Linux process lie, from the texts of
// /proc/self/cgroup and /proc/self/mountinfo. A text that cannot be made
// sense of means that the cgroup is not found, never a guess at where it is.

#include "platform/linux/cgroup_path.h"

#include <algorithm>
#include <cstddef>

namespace platform {

namespace {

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

// The fields of a line of /proc/self/mountinfo: "ID PARENT MAJOR:MINOR ROOT
// MOUNT-POINT OPTIONS [OPTIONAL...] - TYPE SOURCE SUPER-OPTIONS". `dash` is
// the index of the "-"; false when the line has too few fields around it.
bool SplitMount(const std::string& line, std::vector<std::string>* fields,
                std::size_t* dash) {
  *fields = Split(line, ' ');
  auto found = std::find(fields->begin(), fields->end(), "-");
  if (found - fields->begin() < 6 || fields->end() - found < 4) return false;
  *dash = static_cast<std::size_t>(found - fields->begin());
  return true;
}

// The mount of a hierarchy shows its cgroup ROOT (the hierarchy's top, or
// the cgroup of a container) at MOUNT-POINT.
bool FindCgroupMount(CgroupVersion version, const std::string& mounts,
                     std::string* root, std::string* mount_point) {
  for (const std::string& line : Split(mounts, '\n')) {
    std::vector<std::string> fields;
    std::size_t dash = 0;
    if (!SplitMount(line, &fields, &dash)) continue;
    const std::string& type = fields[dash + 1];
    bool wanted = version == CgroupVersion::kUnified
                      ? type == "cgroup2"
                      : type == "cgroup" && HasWord(fields[dash + 3], "memory");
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

bool IsCgroupMount(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t dash = 0;
  return SplitMount(line, &fields, &dash) &&
         (fields[dash + 1] == "cgroup" || fields[dash + 1] == "cgroup2");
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
