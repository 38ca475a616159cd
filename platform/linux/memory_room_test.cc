// Tests of the room check of the Linux memory layer on trees of files that
// stand for other systems: cgroup version 1 alone, the unified hierarchy
// alone, both side by side, a container with and without a cgroup namespace,
// a mount table of megabytes. Each case checks the whole check, from the
// files to the answer, at the edge: the room fits, one byte more does not.
//
// This test program replaces the global operator new, so that a test can make
// the allocations of the room check fail one after the other.

#include "platform/linux/memory_room.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "test/byte_sizes.h"
#include "test/scratch.h"
#include "test/scratch_fixtures.h"

namespace {

// How many allocations still succeed before every one fails; -1 while none
// is to fail.
std::atomic<long> AllocationsBeforeFailure{-1};
std::atomic<bool> AllocationFailed{false};

}  // namespace

void* operator new(std::size_t size) {
  long left = AllocationsBeforeFailure.load();
  if (left == 0) {
    AllocationFailed = true;
    throw std::bad_alloc();
  }
  if (left > 0) AllocationsBeforeFailure = left - 1;
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}

// Not inlined, so that the compiler does not take the free() of memory that
// came from this operator new for a mismatch.
[[gnu::noinline]] void operator delete(void* memory) noexcept {
  std::free(memory);
}

[[gnu::noinline]] void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

// /proc/meminfo with this much available memory and free swap, in kB.
std::string Meminfo(std::uint64_t available, std::uint64_t swap) {
  return "MemTotal:       24000000 kB\nMemFree:          100000 kB\n"
         "MemAvailable:   " +
         std::to_string(available) +
         " kB\nBuffers:           10000 kB\nSwapTotal:      " +
         std::to_string(swap) + " kB\nSwapFree:       " + std::to_string(swap) +
         " kB\n";
}

// A system with 1 GB of available memory and no swap.
const std::string kSystemMemory = Meminfo(1000000, 0);
constexpr std::uint64_t kSystemRoom = 1000000 * std::uint64_t{1024};

const char kRootMount[] =
    "25 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n";
const char kVersion1Mount[] =
    "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime shared:15 - cgroup "
    "cgroup rw,memory\n";
const char kHybridUnifiedMount[] =
    "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime shared:16 - cgroup2 "
    "cgroup2 rw\n";
const char kUnifiedMount[] =
    "30 24 0:26 / /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 cgroup2 "
    "rw,nsdelegate,memory_recursiveprot\n";

// The files of a version 1 cgroup with this limit, usage and clean page
// cache, in MB.
Files Version1Cgroup(const std::string& folder, std::uint64_t limit,
                     std::uint64_t usage, std::uint64_t cache) {
  return {
      {folder + "/memory.limit_in_bytes", std::to_string(limit * kMegabyte)},
      {folder + "/memory.usage_in_bytes", std::to_string(usage * kMegabyte)},
      {folder + "/memory.stat",
       "cache " + std::to_string(cache * kMegabyte) +
           "\nrss 1000\ntotal_active_file " +
           std::to_string(cache * kMegabyte / 2) + "\ntotal_inactive_file " +
           std::to_string(cache * kMegabyte - cache * kMegabyte / 2) +
           "\ntotal_dirty 0\ntotal_writeback 0\n"}};
}

// The same for the unified hierarchy.
Files UnifiedCgroup(const std::string& folder, std::uint64_t limit,
                    std::uint64_t usage, std::uint64_t cache) {
  return {{folder + "/memory.max", std::to_string(limit * kMegabyte)},
          {folder + "/memory.current", std::to_string(usage * kMegabyte)},
          {folder + "/memory.stat",
           "anon 1000\nfile " + std::to_string(cache * kMegabyte) +
               "\nactive_file " + std::to_string(cache * kMegabyte / 2) +
               "\ninactive_file " +
               std::to_string(cache * kMegabyte - cache * kMegabyte / 2) +
               "\nfile_dirty 0\nfile_writeback 0\n"}};
}

// A cgroup without a limit of its own, as the hierarchy's top and most
// parents are.
Files Unlimited(const std::string& folder, bool unified) {
  return {{folder + (unified ? "/memory.max" : "/memory.limit_in_bytes"),
           unified ? "max\n" : "9223372036854771712\n"}};
}

Files Joined(std::vector<Files> parts) {
  Files files;
  for (Files& part : parts) {
    files.insert(files.end(), part.begin(), part.end());
  }
  return files;
}

// A mount table of more than 1 MiB: thousands of mounts of a container host
// before those of the cgroups, the memory controller at a mount point with
// a space, and no line feed after the last line.
std::string LongMountTable() {
  std::string table = kRootMount;
  for (int mount = 0; table.size() <= kMebibyte; ++mount) {
    table += std::to_string(100 + mount) +
             " 25 0:50 / /var/lib/containers/storage/overlay/" +
             std::string(200, 'a') + std::to_string(mount) +
             "/merged rw,relatime - overlay overlay rw,lowerdir=/l,upperdir=/u"
             "\n";
  }
  return table +
         "36 32 0:33 / /sys/fs/cgroup/my\\040memory rw - cgroup cgroup "
         "rw,memory";
}

class RoomCheckTest : public scratch::FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    root_ = std::filesystem::absolute(folder_ + "root").string();
  }
  void TearDown() override {
    std::error_code error;
    std::filesystem::remove_all(root_, error);
    EXPECT_FALSE(error) << error.message();
    FolderTest::TearDown();
  }

  // Makes the tree of a system: each file below the root, with its folders.
  void MakeTree(const Files& files) {
    std::filesystem::remove_all(root_);
    for (const auto& [path, content] : files) {
      std::filesystem::create_directories(
          std::filesystem::path(root_ + path).parent_path());
      scratch::WriteWholeFile(root_ + path, content);
    }
  }

  // Holds when a part of `room` bytes fits, and one of a byte more does not.
  void ExpectRoom(std::uint64_t room) {
    EXPECT_TRUE(platform::FitsInMemory(root_, room));
    EXPECT_FALSE(platform::FitsInMemory(root_, room + 1));
  }

  std::string root_;
};

TEST_F(RoomCheckTest, TheLeastRoomOfTheSystemAndEveryCgroupHolds) {
  struct Case {
    const char* Name;
    Files Tree;
    std::uint64_t Room;
  };
  const Case cases[] = {
      {"no limit",
       Joined(
           {{{"/proc/meminfo", kSystemMemory},
             {"/proc/self/cgroup", "0::/user.slice\n"},
             {"/proc/self/mountinfo", std::string(kRootMount) + kUnifiedMount}},
            Unlimited("/sys/fs/cgroup/user.slice", true),
            Unlimited("/sys/fs/cgroup", true)}),
       kSystemRoom},
      {"free swap",
       {{"/proc/meminfo", Meminfo(1000000, 500000)}},
       kSystemRoom + std::uint64_t{500000} * 1024},
      {"version 1 alone",
       Joined({{{"/proc/meminfo", kSystemMemory},
                {"/proc/self/cgroup", "5:cpu:/\n4:memory:/a/b\n"},
                {"/proc/self/mountinfo",
                 std::string(kRootMount) + kVersion1Mount}},
               Version1Cgroup("/sys/fs/cgroup/memory/a/b", 300, 250, 140),
               Unlimited("/sys/fs/cgroup/memory/a", false),
               Unlimited("/sys/fs/cgroup/memory", false)}),
       190 * kMegabyte},
      // The parent's limit holds for its child, whose own is larger.
      {"unified alone, a service in a slice",
       Joined(
           {{{"/proc/meminfo", kSystemMemory},
             {"/proc/self/cgroup", "0::/system.slice/x.service\n"},
             {"/proc/self/mountinfo", std::string(kRootMount) + kUnifiedMount}},
            UnifiedCgroup("/sys/fs/cgroup/system.slice/x.service", 400, 100,
                          45),
            UnifiedCgroup("/sys/fs/cgroup/system.slice", 200, 150, 50),
            Unlimited("/sys/fs/cgroup", true)}),
       100 * kMegabyte},
      // Version 1's memory controller beside the unified hierarchy; the
      // limit of either may be the lower.
      {"hybrid, version 1 lower",
       Joined(
           {{{"/proc/meminfo", kSystemMemory},
             {"/proc/self/cgroup", "4:memory:/m\n0::/u\n"},
             {"/proc/self/mountinfo",
              std::string(kRootMount) + kVersion1Mount + kHybridUnifiedMount}},
            Version1Cgroup("/sys/fs/cgroup/memory/m", 300, 200, 0),
            UnifiedCgroup("/sys/fs/cgroup/unified/u", 300, 150, 0)}),
       100 * kMegabyte},
      {"hybrid, unified lower",
       Joined(
           {{{"/proc/meminfo", kSystemMemory},
             {"/proc/self/cgroup", "4:memory:/m\n0::/u\n"},
             {"/proc/self/mountinfo",
              std::string(kRootMount) + kVersion1Mount + kHybridUnifiedMount}},
            Version1Cgroup("/sys/fs/cgroup/memory/m", 300, 150, 0),
            UnifiedCgroup("/sys/fs/cgroup/unified/u", 300, 200, 20)}),
       120 * kMegabyte},
      // A container with a cgroup namespace sees its cgroup as "/".
      {"container, unified, cgroup namespace",
       Joined({{{"/proc/meminfo", kSystemMemory},
                {"/proc/self/cgroup", "0::/\n"},
                {"/proc/self/mountinfo",
                 "500 400 0:60 / / rw - overlay overlay rw\n"
                 "510 500 0:26 / /sys/fs/cgroup ro,nosuid - cgroup2 cgroup "
                 "rw\n"}},
               UnifiedCgroup("/sys/fs/cgroup", 512, 300, 100)}),
       312 * kMegabyte},
      // Without a namespace the mount shows the container's cgroup as its
      // root, below which the process lies.
      {"container, version 1, no cgroup namespace",
       Joined({{{"/proc/meminfo", kSystemMemory},
                {"/proc/self/cgroup", "4:memory:/docker/abc/inner\n"},
                {"/proc/self/mountinfo",
                 "500 400 0:60 / / rw - overlay overlay rw\n"
                 "510 500 0:33 /docker/abc /sys/fs/cgroup/memory ro - cgroup "
                 "cgroup rw,memory\n"}},
               Unlimited("/sys/fs/cgroup/memory/inner", false),
               Version1Cgroup("/sys/fs/cgroup/memory", 256, 200, 40)}),
       96 * kMegabyte},
      {"the system less than the cgroup",
       Joined({{{"/proc/meminfo", Meminfo(50000, 0)},
                {"/proc/self/cgroup", "0::/\n"},
                {"/proc/self/mountinfo", kUnifiedMount}},
               UnifiedCgroup("/sys/fs/cgroup", 512, 100, 0)}),
       std::uint64_t{50000} * 1024},
      {"a mount table over 1 MiB",
       Joined({{{"/proc/meminfo", kSystemMemory},
                {"/proc/self/cgroup", "4:memory:/a\n"},
                {"/proc/self/mountinfo", LongMountTable()}},
               Version1Cgroup("/sys/fs/cgroup/my memory/a", 200, 100, 0)}),
       100 * kMegabyte},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    MakeTree(c.Tree);
    ExpectRoom(c.Room);
  }
}

// Without the files (a system without /proc) no limit is known.
TEST_F(RoomCheckTest, WithoutTheFilesEverySizeFits) {
  MakeTree({{"/etc/hostname", "host\n"}});
  EXPECT_TRUE(platform::FitsInMemory(root_, SIZE_MAX));
}

// The open descriptors of the process, as /proc/self/fd lists them.
std::size_t OpenDescriptors() {
  std::size_t count = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)entry;
    ++count;
  }
  return count;
}

// Memory for the texts that runs out at any point of the check refuses the
// part, as memory for the part itself would, and leaves no file open.
TEST_F(RoomCheckTest, MemoryThatRunsOutForTheTextsRefusesThePart) {
  MakeTree(Joined(
      {{{"/proc/meminfo", kSystemMemory},
        {"/proc/self/cgroup", "4:memory:/m\n0::/u\n"},
        {"/proc/self/mountinfo",
         std::string(kRootMount) + kVersion1Mount + kHybridUnifiedMount}},
       Version1Cgroup("/sys/fs/cgroup/memory/m", 300, 200, 0),
       UnifiedCgroup("/sys/fs/cgroup/unified/u", 300, 150, 0)}));
  const std::size_t size = 100 * kMegabyte;
  ASSERT_TRUE(platform::FitsInMemory(root_, size));
  const std::size_t descriptors = OpenDescriptors();
  long allocations = 0;
  for (;; ++allocations) {
    AllocationFailed = false;
    AllocationsBeforeFailure = allocations;
    bool fits = false;
    try {
      fits = platform::FitsInMemory(root_, size);
    } catch (...) {
      AllocationsBeforeFailure = -1;
      ADD_FAILURE() << "an exception after " << allocations << " allocations";
      break;
    }
    AllocationsBeforeFailure = -1;
    if (!AllocationFailed) {
      EXPECT_TRUE(fits);
      break;
    }
    EXPECT_FALSE(fits) << "after " << allocations << " allocations";
    EXPECT_EQ(OpenDescriptors(), descriptors)
        << "after " << allocations << " allocations";
  }
  // Each file read, each path and each line of the texts needs memory.
  EXPECT_GT(allocations, 20);
}

}  // namespace
