// The memory cgroups of the end-to-end tests, found from the test process's
// own /proc/self/cgroup and /proc/self/mountinfo.
//
// The reading of those two files is a deliberate second copy of the
// program's (platform/linux/cgroup_path.cc), kept short and written apart:
// the tests put the program into the cgroup found here and check that the
// program finds the same cgroup's limit, which a suite that used the
// program's own reading could not show. It needs only the cgroups of the
// machine that runs the suite, not the layouts of the program's unit tests.

#include "memory_cgroup_linux.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <sstream>
#include <thread>
#include <vector>

#include "process.h"
#include "work_files.h"

namespace e2e {

namespace {

// The text of a file, or "" when it cannot be read.
std::string FileText(const std::string& path) {
  return ReadFileBytes(path).value_or("");
}

// The fields of a line, separated by `separator`.
std::vector<std::string> Fields(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::istringstream stream(line);
  for (std::string field; std::getline(stream, field, separator);) {
    fields.push_back(field);
  }
  return fields;
}

// Where the test process's memory cgroup lies, of the unified hierarchy
// (`unified`) or of version 1's memory controller; "" when it has none.
// Mounts with a root of their own (a container's) are left out.
std::string OwnCgroupDirectory(bool unified) {
  std::string path;
  std::istringstream cgroups(FileText("/proc/self/cgroup"));
  for (std::string line; std::getline(cgroups, line);) {
    std::vector<std::string> fields = Fields(line, ':');
    if (fields.size() < 3) continue;
    bool memory =
        unified ? fields[0] == "0" && fields[1].empty()
                : ("," + fields[1] + ",").find(",memory,") != std::string::npos;
    if (memory) path = fields[2];
  }
  std::istringstream mounts(FileText("/proc/self/mountinfo"));
  for (std::string line; !path.empty() && std::getline(mounts, line);) {
    std::vector<std::string> fields = Fields(line, ' ');
    std::size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (dash + 3 >= fields.size() || fields[3] != "/") continue;
    bool memory = unified
                      ? fields[dash + 1] == "cgroup2"
                      : fields[dash + 1] == "cgroup" &&
                            ("," + fields[dash + 3] + ",").find(",memory,") !=
                                std::string::npos;
    if (memory) return fields[4] + (path == "/" ? "" : path);
  }
  return "";
}

}  // namespace

// The cgroup's name is one that mkdtemp gives no other, so that the cgroups
// of suites that run side by side never meet; only a cgroup made here is
// removed again.
MemoryCgroup::MemoryCgroup(std::uint64_t limit) {
  for (bool unified : {true, false}) {
    std::string parent = OwnCgroupDirectory(unified);
    if (parent.empty()) continue;
    directory_ = parent.append("/snipwell-e2e-XXXXXX");
    if (mkdtemp(directory_.data()) == nullptr) {
      directory_.clear();
      continue;
    }
    if (Limit(unified, limit)) return;
    rmdir(directory_.c_str());
    directory_.clear();
  }
}

MemoryCgroup::~MemoryCgroup() {
  if (directory_.empty()) return;
  // The last process has left; the kernel may need a moment to let go.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (rmdir(directory_.c_str()) == 0 || errno == ENOENT) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The limit file exists only where the memory controller is enabled. The
// swap limit files exist only where swap is counted.
bool MemoryCgroup::Limit(bool unified, std::uint64_t limit) {
  const std::string bytes = std::to_string(limit);
  if (unified) {
    if (!WriteFileBytes(directory_ + "/memory.max", bytes)) return false;
    WriteFileBytes(directory_ + "/memory.swap.max", "0");
    return true;
  }
  if (!WriteFileBytes(directory_ + "/memory.limit_in_bytes", bytes)) {
    return false;
  }
  WriteFileBytes(directory_ + "/memory.memsw.limit_in_bytes", bytes);
  return true;
}

}  // namespace e2e
