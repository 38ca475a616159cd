// Tests of the reading of Linux's memory files: /proc/meminfo, the limits and
// usage of a cgroup, and where the process's cgroups lie, for the layouts of
// a plain system, a hybrid one, a container and a systemd service.

#include "platform/memory_room.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using platform::CgroupVersion;
using platform::kNoMemoryLimit;
using Directories = std::vector<std::string>;

// Meminfo counts in kB of 1024 bytes, so 1024 kB in a text below is one kMebibyte in the result.
constexpr std::uint64_t kMebibyte = 1048576;

// A key has to match a whole word at the start of a line. The line inactive_file_extra stands
// before inactive_file on purpose: a search that accepted a mere prefix would stop there and give
// 7 instead of 4096.
TEST(MemoryRoomTest, FindsAFieldAtTheStartOfALine) {
  const std::string stat =
      "cache 100\ninactive_file_extra 7\ninactive_file 4096\n"
      "total_inactive_file 8192\n";
  struct Case {
    std::string Key;
    bool Found;
    std::uint64_t Value;
  };
  // The two keys that must fail are parts of real names: active_file is the tail of inactive_file,
  // and inactive is its beginning, followed by an underscore where a space is needed.
  for (const Case& c :
       {Case{"inactive_file", true, 4096},
        Case{"total_inactive_file", true, 8192}, Case{"cache", true, 100},
        Case{"active_file", false, 0}, Case{"inactive", false, 0}}) {
    SCOPED_TRACE(c.Key);
    std::uint64_t value = 0;
    EXPECT_EQ(platform::FindFieldValue(stat, c.Key, &value), c.Found);
    // The interface promises no value for a key that was not found, so the number is compared for
    // found keys alone.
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
  // In the first case 2048 kB available plus 1024 kB of free swap make 3072 kB, or 3 * kMebibyte;
  // MemFree and SwapTotal must not enter the sum. A text without SwapFree still gives a room, with
  // swap counted as zero, whereas one without MemAvailable gives none.
  for (const Case& c : {
           Case{"MemTotal:       24000000 kB\nMemFree:  1000 kB\n"
                "MemAvailable:    2048 kB\nSwapTotal: 0 kB\n"
                "SwapFree:        1024 kB\n",
                3 * kMebibyte},
           Case{"MemAvailable: 1024 kB\n", kMebibyte},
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
  // 0 is a real limit and must not be confused with "no limit". 9223372036854771712 is 2^63 -
  // 4096, the value of an unlimited version 1 cgroup with pages of 4096 bytes. Digits followed by
  // letters, as in 12ab, are refused as a whole and not read as 12.
  for (const Case& c :
       {Case{"200000000\n", 200000000}, Case{"0\n", 0},
        Case{"max\n", kNoMemoryLimit},
        Case{"9223372036854771712\n", kNoMemoryLimit}, Case{"", kNoMemoryLimit},
        Case{"12ab\n", kNoMemoryLimit}, Case{"-1\n", kNoMemoryLimit}}) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(platform::MemoryLimit(c.Text), c.Limit);
  }
}

// The inactive page cache is reclaimed before the kernel kills: a cgroup
// whose usage is all cache still has room for a part.
TEST(MemoryRoomTest, ACgroupLeavesItsLimitLessWhatItCannotReclaim) {
  // The room is limit - (usage - inactive cache). For the first case that is 200000000 - (50000000
  // - 10000000) = 160000000.
  struct Case {
    CgroupVersion Version;
    std::string Limit;
    std::string Usage;
    std::string Stat;
    std::uint64_t Room;
  };
  // Version 1 takes total_inactive_file: 199000000 - 190000000 leaves 9000000 in use, hence
  // 191000000. The numbers are unsigned, so both subtractions must stop at zero: a usage of
  // 250000000 above the limit gives a room of 0, and a cache of 1000 above a usage of 100 gives
  // the whole limit, where a wrapped result would be huge.
  for (const Case& c : {
           Case{CgroupVersion::kUnified, "200000000\n", "50000000\n",
                "anon 40000000\ninactive_file 10000000\n", 160000000},
           Case{CgroupVersion::kVersion1, "200000000\n", "199000000\n",
                "inactive_file 1000\ntotal_inactive_file 190000000\n",
                191000000},
           // Version 1's inactive_file leaves out the cgroup's children.
           Case{CgroupVersion::kVersion1, "200000000\n", "150000000\n",
                "inactive_file 100000000\n", 50000000},
           Case{CgroupVersion::kUnified, "200000000\n", "250000000\n", "", 0},
           Case{CgroupVersion::kUnified, "200000000\n", "100\n",
                "inactive_file 1000\n", 200000000},
           Case{CgroupVersion::kUnified, "max\n", "100\n", "", kNoMemoryLimit},
           // A usage that cannot be read tells nothing.
           Case{CgroupVersion::kUnified, "200000000\n", "", "", kNoMemoryLimit},
       }) {
    SCOPED_TRACE(c.Limit + c.Usage + c.Stat);
    EXPECT_EQ(platform::CgroupRoom(c.Version, c.Limit, c.Usage, c.Stat),
              c.Room);
  }
}

// The mounts of a hybrid system like this one: version 1 controllers under
// /sys/fs/cgroup, the unified hierarchy without controllers beside them.
const char kHybridMounts[] =
    "25 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
    "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup "
    "rw,memory\n"
    "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

// Each line is a hierarchy number, its controllers and the cgroup's path, separated by colons. The
// unified hierarchy is the line with number 0 and no controllers; the memory controller's line has
// another path, so taking the wrong line shows in the result.
const char kHybridCgroups[] =
    "8:pids:/\n"
    "4:memory:/process_api/a4ac\n"
    "1:cpu,cpuacct:/\n"
    "0::/user.slice/session-1.scope\n";

TEST(MemoryRoomTest, FindsTheCgroupAndItsParentsOnAHybridSystem) {
  // The path /process_api/a4ac is appended to the mount point of the memory controller, then
  // shortened by one component at a time down to the mount point itself. The cpu mount has the
  // same type, cgroup, and comes first, so the type alone does not pick the mount.
  EXPECT_EQ(platform::CgroupDirectories(CgroupVersion::kVersion1,
                                        kHybridCgroups, kHybridMounts),
            (Directories{"/sys/fs/cgroup/memory/process_api/a4ac",
                         "/sys/fs/cgroup/memory/process_api",
                         "/sys/fs/cgroup/memory"}));
  // The same two texts give a different chain for the other version, through the 0:: line and the
  // cgroup2 mount.
  EXPECT_EQ(platform::CgroupDirectories(CgroupVersion::kUnified, kHybridCgroups,
                                        kHybridMounts),
            (Directories{"/sys/fs/cgroup/unified/user.slice/session-1.scope",
                         "/sys/fs/cgroup/unified/user.slice",
                         "/sys/fs/cgroup/unified"}));
}

TEST(MemoryRoomTest, FindsTheCgroupOfAServiceOnAUnifiedSystem) {
  // This line has the optional field shared:4 before the lone dash, which other mounts here lack.
  // The file system type therefore has to be found from the dash and not by counting fields from
  // the start.
  const std::string mounts =
      "30 24 0:26 / /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 cgroup2 "
      "rw,nsdelegate,memory_recursiveprot\n";
  EXPECT_EQ(platform::CgroupDirectories(CgroupVersion::kUnified,
                                        "0::/system.slice/snipwell.service\n",
                                        mounts),
            (Directories{"/sys/fs/cgroup/system.slice/snipwell.service",
                         "/sys/fs/cgroup/system.slice", "/sys/fs/cgroup"}));
  // A unified system has neither a memory controller line nor a mount of type cgroup, so version 1
  // gets an empty list and does not fall back to the unified directories.
  EXPECT_EQ(platform::CgroupDirectories(CgroupVersion::kVersion1,
                                        "0::/system.slice/snipwell.service\n",
                                        mounts),
            Directories{});
  // A process in the root cgroup gets the mount point once, with no slash added at its end.
  EXPECT_EQ(
      platform::CgroupDirectories(CgroupVersion::kUnified, "0::/\n", mounts),
      Directories{"/sys/fs/cgroup"});
}

// A container sees its own cgroup as the root of the mount, either through a
// cgroup namespace ("/" in both files) or without one (the container's path
// in both).
TEST(MemoryRoomTest, FindsTheCgroupOfAContainer) {
  struct Case {
    std::string Name;
    std::string Cgroups;
    std::string Mounts;
    Directories Expected;
  };
  // The mount's root is taken off the front of the cgroup's path before the rest is appended:
  // /docker/abc/inner under root /docker/abc leaves /inner. The match must end at a slash or at
  // the end of the path, or /docker/abcdef would pass as a child and leave def. A path that begins
  // with /.. leads above the namespace's root, so no directory under the mount stands for it.
  for (const Case& c : {
           Case{"namespace",
                "0::/\n",
                "500 400 0:26 / /sys/fs/cgroup ro - cgroup2 cgroup rw\n",
                {"/sys/fs/cgroup"}},
           Case{"no namespace",
                "4:memory:/docker/abc\n",
                "500 400 0:33 /docker/abc /sys/fs/cgroup/memory ro - cgroup "
                "cgroup rw,memory\n",
                {"/sys/fs/cgroup/memory"}},
           Case{"no namespace, below it",
                "4:memory:/docker/abc/inner\n",
                "500 400 0:33 /docker/abc /sys/fs/cgroup/memory ro - cgroup "
                "cgroup rw,memory\n",
                {"/sys/fs/cgroup/memory/inner", "/sys/fs/cgroup/memory"}},
           // A cgroup beside the mount's root is not shown by it.
           Case{"outside the mount",
                "4:memory:/docker/abcdef\n",
                "500 400 0:33 /docker/abc /sys/fs/cgroup/memory ro - cgroup "
                "cgroup rw,memory\n",
                {}},
           Case{"outside the namespace",
                "0::/../other\n",
                "500 400 0:26 / /sys/fs/cgroup ro - cgroup2 cgroup rw\n",
                {}},
       }) {
    SCOPED_TRACE(c.Name);
    // Each case has a single cgroup line, so its first character tells the version: 0 for the
    // unified hierarchy, 4 for the version 1 cases.
    CgroupVersion version = c.Cgroups[0] == '0' ? CgroupVersion::kUnified
                                                : CgroupVersion::kVersion1;
    EXPECT_EQ(platform::CgroupDirectories(version, c.Cgroups, c.Mounts),
              c.Expected);
  }
}

TEST(MemoryRoomTest, WithoutACgroupOrItsMountNothingIsFound) {
  struct Case {
    std::string Name;
    std::string Cgroups;
    std::string Mounts;
  };
  // The search needs both a memory line and a matching mount, and each case withholds something.
  // The cut line ends right after the type cgroup, before the options that would name the memory
  // controller, and must be passed over without reading beyond its end.
  for (const Case& c : {
           Case{"no memory controller", "1:cpu:/\n", kHybridMounts},
           Case{"no mount", "4:memory:/a\n",
                "25 1 254:0 / / rw - ext4 /dev/vda rw\n"},
           Case{"cut line", "4:memory:/a\n", "36 32 0:33 / /m rw - cgroup\n"},
           Case{"empty files", "", ""},
       }) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(platform::CgroupDirectories(CgroupVersion::kVersion1, c.Cgroups,
                                          c.Mounts),
              Directories{});
  }
}

// The mount point of the root file system, and a mount point with a space,
// which mountinfo writes as \040.
TEST(MemoryRoomTest, TakesMountPointsAsTheyAre) {
  // A mount point of / must not add a slash of its own: the result is /a/b and not //a/b.
  EXPECT_EQ(
      platform::CgroupDirectories(CgroupVersion::kUnified, "0::/a/b\n",
                                  "1 0 0:26 / / rw - cgroup2 cgroup2 rw\n"),
      (Directories{"/a/b", "/a", ""}));
  // The doubled backslash puts the four characters \040 into the text, octal for a space. Spaces
  // separate the fields of mountinfo, so the line has to be split before the escape is decoded;
  // the other order would cut the mount point at /my.
  EXPECT_EQ(platform::CgroupDirectories(
                CgroupVersion::kUnified, "0::/a\n",
                "1 0 0:26 / /my\\040cgroups rw - cgroup2 cgroup2 rw\n"),
            (Directories{"/my cgroups/a", "/my cgroups"}));
}

}  // namespace
