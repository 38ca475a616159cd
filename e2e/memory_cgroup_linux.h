// A memory cgroup of the end-to-end tests' own, Linux only: made below the
// test process's own cgroup, of the unified hierarchy or of version 1's
// memory controller, with a limit, and removed again afterwards. The
// program moves into it before it starts (RunOptions::CgroupProcs).

#ifndef SNIPWELL_E2E_MEMORY_CGROUP_LINUX_H_
#define SNIPWELL_E2E_MEMORY_CGROUP_LINUX_H_

#include <cstdint>
#include <string>

namespace e2e {

// Why the cases in a cgroup are skipped for the Windows program, and where
// no cgroup can be made.
constexpr char kCommitUnderWine[] =
    "wine commits memory in overcommitted mappings of Linux, which the "
    "cgroup does not refuse; Windows counts a commit against its limits";
constexpr char kNoCgroup[] =
    "no memory cgroup can be made below the test's own";

// A memory cgroup of its own below the test process's, with a limit of
// `limit` bytes and no swap, removed again when the object goes away.
class MemoryCgroup {
 public:
  explicit MemoryCgroup(std::uint64_t limit);
  ~MemoryCgroup();
  MemoryCgroup(const MemoryCgroup&) = delete;
  MemoryCgroup& operator=(const MemoryCgroup&) = delete;

  // The cgroup.procs file; "" when no memory cgroup could be made.
  std::string Procs() const {
    return directory_.empty() ? "" : directory_ + "/cgroup.procs";
  }

 private:
  // Sets the limit, of the unified hierarchy or of version 1; false where
  // the memory controller is not enabled.
  bool Limit(bool unified, std::uint64_t limit);

  std::string directory_;
};

}  // namespace e2e

#endif  // SNIPWELL_E2E_MEMORY_CGROUP_LINUX_H_
