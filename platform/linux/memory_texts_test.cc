// Tests of the reading of Linux's memory files: /proc/meminfo, and the
// limits, usage and page cache of a cgroup of either version.

#include "platform/linux/memory_texts.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "test/byte_sizes.h"

namespace {

using platform::CgroupVersion;
using platform::kNoMemoryLimit;

TEST(MemoryRoomTest, FindsAFieldAtTheStartOfALine) {
  const std::string stat =
      "cache 100\ninactive_file_extra 7\ninactive_file 4096\n"
      "total_inactive_file 8192\n";
  struct Case {
    std::string Key;
    bool Found;
    std::uint64_t Value;
  };
  for (const Case& c :
       {Case{"inactive_file", true, 4096},
        Case{"total_inactive_file", true, 8192}, Case{"cache", true, 100},
        Case{"active_file", false, 0}, Case{"inactive", false, 0}}) {
    SCOPED_TRACE(c.Key);
    std::uint64_t value = 0;
    EXPECT_EQ(platform::FindFieldValue(stat, c.Key, &value), c.Found);
    if (c.Found) {
      EXPECT_EQ(value, c.Value);
    }
  }
}

TEST(MemoryRoomTest, MeminfoGivesAvailableMemoryAndFreeSwap) {
  struct Case {
    std::string Meminfo;
    std::uint64_t Room;
  };
  for (const Case& c : {
           Case{"MemTotal:       24000000 kB\nMemFree:  1000 kB\n"
                "MemAvailable:    2048 kB\nSwapTotal: 0 kB\n"
                "SwapFree:        1024 kB\n",
                3 * kMebibyte},
           Case{"MemAvailable: 1024 kB\n", kMebibyte},
           // 2^63 bytes of each add up past 2^64: no limit is known.
           Case{"MemAvailable: 9007199254740992 kB\n"
                "SwapFree: 9007199254740992 kB\n",
                kNoMemoryLimit},
           // Kernels before 3.14 have no MemAvailable.
           Case{"MemTotal: 1024 kB\nMemFree: 10 kB\n", kNoMemoryLimit},
           Case{"", kNoMemoryLimit},
       }) {
    SCOPED_TRACE(c.Meminfo);
    EXPECT_EQ(platform::MeminfoRoom(c.Meminfo), c.Room);
  }
}

TEST(MemoryRoomTest, ALimitIsANumberBelowTheNoLimitValue) {
  struct Case {
    std::string Text;
    std::uint64_t Limit;
  };
  for (const Case& c :
       {Case{"200000000\n", 200000000}, Case{"0\n", 0},
        Case{"max\n", kNoMemoryLimit},
        Case{"9223372036854771712\n", kNoMemoryLimit}, Case{"", kNoMemoryLimit},
        Case{"12ab\n", kNoMemoryLimit}, Case{"-1\n", kNoMemoryLimit}}) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(platform::MemoryLimit(c.Text), c.Limit);
  }
}

// Clean page cache, active or inactive, is reclaimed before the kernel
// kills: a cgroup whose usage is all such cache still has room for a part.
// Dirty pages and those under writeback must be written first, and
// anonymous memory, tmpfs and shared memory ("shmem", part of "file" and of
// "cache") cannot be dropped without swap.
TEST(MemoryRoomTest, ACgroupLeavesItsLimitLessWhatItCannotReclaim) {
  struct Case {
    const char* Name;
    CgroupVersion Version;
    std::string Limit;
    std::string Usage;
    std::string Stat;
    std::uint64_t Room;
  };
  for (const Case& c : {
           Case{"unified, inactive cache", CgroupVersion::kUnified,
                "200000000\n", "50000000\n",
                "anon 40000000\ninactive_file 10000000\n", 160000000},
           Case{"unified, active cache", CgroupVersion::kUnified, "600000000\n",
                "450000000\n",
                "anon 10000000\nfile 440000000\nactive_file 400000000\n"
                "inactive_file 40000000\n",
                590000000},
           Case{"unified, dirty and under writeback", CgroupVersion::kUnified,
                "600000000\n", "450000000\n",
                "anon 10000000\nfile 440000000\nactive_file 400000000\n"
                "inactive_file 40000000\nfile_dirty 30000000\n"
                "file_writeback 20000000\n",
                540000000},
           // Shared memory counts in "file" and stays on the lists of
           // anonymous pages.
           Case{"unified, shared memory", CgroupVersion::kUnified,
                "300000000\n", "250000000\n",
                "anon 0\nfile 250000000\nshmem 200000000\n"
                "active_anon 200000000\nactive_file 30000000\n"
                "inactive_file 20000000\n",
                100000000},
           Case{"unified, another process's memory", CgroupVersion::kUnified,
                "300000000\n", "205000000\n",
                "anon 200000000\nactive_anon 200000000\n"
                "active_file 3000000\ninactive_file 2000000\n",
                100000000},
           Case{"version 1, subtree", CgroupVersion::kVersion1, "200000000\n",
                "199000000\n",
                "inactive_file 1000\nactive_file 1000\n"
                "total_inactive_file 150000000\ntotal_active_file 40000000\n",
                191000000},
           // Version 1's lines without "total_" leave out the children.
           Case{"version 1, own lines", CgroupVersion::kVersion1, "200000000\n",
                "150000000\n",
                "inactive_file 100000000\nactive_file 20000000\n", 50000000},
           Case{"version 1, dirty and under writeback",
                CgroupVersion::kVersion1, "600000000\n", "450000000\n",
                "cache 440000000\ntotal_cache 440000000\n"
                "total_active_file 400000000\ntotal_inactive_file 40000000\n"
                "total_dirty 30000000\ntotal_writeback 20000000\n"
                "dirty 1\nwriteback 1\n",
                540000000},
           Case{"version 1, shared memory", CgroupVersion::kVersion1,
                "300000000\n", "250000000\n",
                "total_cache 250000000\ntotal_shmem 200000000\n"
                "total_active_anon 200000000\ntotal_active_file 30000000\n"
                "total_inactive_file 20000000\n",
                100000000},
           // More dirty pages than cache, as a stat read between two
           // updates may show, leaves nothing to reclaim.
           Case{"more dirty than cache", CgroupVersion::kUnified, "200000000\n",
                "150000000\n",
                "active_file 1000\ninactive_file 1000\nfile_dirty 5000\n",
                50000000},
           // Counts of cache that add up past 2^64 leave it all
           // reclaimable, not a sum wrapped around to almost nothing.
           Case{"cache past 2^64", CgroupVersion::kUnified, "200000000\n",
                "150000000\n",
                "active_file 9223372036854775808\n"
                "inactive_file 9223372036854775808\n",
                200000000},
           Case{"over the limit", CgroupVersion::kUnified, "200000000\n",
                "250000000\n", "", 0},
           Case{"more cache than usage", CgroupVersion::kUnified, "200000000\n",
                "100\n", "inactive_file 1000\n", 200000000},
           Case{"no limit", CgroupVersion::kUnified, "max\n", "100\n", "",
                kNoMemoryLimit},
           // A usage that cannot be read tells nothing.
           Case{"no usage", CgroupVersion::kUnified, "200000000\n", "", "",
                kNoMemoryLimit},
       }) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(platform::CgroupRoom(c.Version, c.Limit, c.Usage, c.Stat),
              c.Room);
  }
}

}  // namespace
