// Tests of where a process's memory cgroups lie, told from /proc/self/cgroup
// and /proc/self/mountinfo, for the layouts of a plain system, a hybrid one,
// a container and a systemd service, and of which lines of the mount table
// mount a cgroup.

#include "platform/linux/cgroup_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using platform::CgroupVersion;
using Directories = std::vector<std::string>;

// The mounts of a hybrid system like this one: version 1 controllers under
// /sys/fs/cgroup, the unified hierarchy without controllers beside them.
const char kHybridMounts[] =
    "25 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
    "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "33 32 0:30 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "36 32 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup "
    "rw,memory\n"
    "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

const char kHybridCgroups[] =
    "8:pids:/\n"
    "4:memory:/process_api/a4ac\n"
    "1:cpu,cpuacct:/\n"
    "0::/user.slice/session-1.scope\n";

TEST(CgroupPathTest, FindsTheCgroupAndItsParentsOnAHybridSystem) {
  EXPECT_EQ(platform::CgroupDirectories(CgroupVersion::kVersion1,
                                        kHybridCgroups, kHybridMounts),
            (Directories{"/sys/fs/cgroup/memory/process_api/a4ac",
                         "/sys/fs/cgroup/memory/process_api",
                         "/sys/fs/cgroup/memory"}));
  EXPECT_EQ(platform::CgroupDirectories(CgroupVersion::kUnified, kHybridCgroups,
                                        kHybridMounts),
            (Directories{"/sys/fs/cgroup/unified/user.slice/session-1.scope",
                         "/sys/fs/cgroup/unified/user.slice",
                         "/sys/fs/cgroup/unified"}));
}

TEST(CgroupPathTest, FindsTheCgroupOfAServiceOnAUnifiedSystem) {
  const std::string mounts =
      "30 24 0:26 / /sys/fs/cgroup rw,nosuid shared:4 - cgroup2 cgroup2 "
      "rw,nsdelegate,memory_recursiveprot\n";
  EXPECT_EQ(platform::CgroupDirectories(CgroupVersion::kUnified,
                                        "0::/system.slice/snipwell.service\n",
                                        mounts),
            (Directories{"/sys/fs/cgroup/system.slice/snipwell.service",
                         "/sys/fs/cgroup/system.slice", "/sys/fs/cgroup"}));
  EXPECT_EQ(platform::CgroupDirectories(CgroupVersion::kVersion1,
                                        "0::/system.slice/snipwell.service\n",
                                        mounts),
            Directories{});
  EXPECT_EQ(
      platform::CgroupDirectories(CgroupVersion::kUnified, "0::/\n", mounts),
      Directories{"/sys/fs/cgroup"});
}

// A container sees its own cgroup as the root of the mount, either through a
// cgroup namespace ("/" in both files) or without one (the container's path
// in both).
TEST(CgroupPathTest, FindsTheCgroupOfAContainer) {
  struct Case {
    std::string Name;
    std::string Cgroups;
    std::string Mounts;
    Directories Expected;
  };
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
           // The root's space is written as \040 in mountinfo, and as it
           // is in /proc/self/cgroup.
           Case{"no namespace, a space in the root",
                "4:memory:/docker/my box/inner\n",
                "500 400 0:33 /docker/my\\040box /sys/fs/cgroup/memory ro - "
                "cgroup cgroup rw,memory\n",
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
    CgroupVersion version = c.Cgroups[0] == '0' ? CgroupVersion::kUnified
                                                : CgroupVersion::kVersion1;
    EXPECT_EQ(platform::CgroupDirectories(version, c.Cgroups, c.Mounts),
              c.Expected);
  }
}

TEST(CgroupPathTest, WithoutACgroupOrItsMountNothingIsFound) {
  struct Case {
    std::string Name;
    std::string Cgroups;
    std::string Mounts;
  };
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

// The mount point of the root file system, and mount points with a space,
// which mountinfo writes as \040, within the name or at its end.
TEST(CgroupPathTest, TakesMountPointsAsTheyAre) {
  EXPECT_EQ(
      platform::CgroupDirectories(CgroupVersion::kUnified, "0::/a/b\n",
                                  "1 0 0:26 / / rw - cgroup2 cgroup2 rw\n"),
      (Directories{"/a/b", "/a", ""}));
  EXPECT_EQ(platform::CgroupDirectories(
                CgroupVersion::kUnified, "0::/a\n",
                "1 0 0:26 / /my\\040cgroups rw - cgroup2 cgroup2 rw\n"),
            (Directories{"/my cgroups/a", "/my cgroups"}));
  // An escape that ends the mount point.
  EXPECT_EQ(platform::CgroupDirectories(
                CgroupVersion::kUnified, "0::/a\n",
                "1 0 0:26 / /cgroups\\040 rw - cgroup2 cgroup2 rw\n"),
            (Directories{"/cgroups /a", "/cgroups "}));
}

// Only the lines of cgroup mounts are kept of a long mount table; a mount
// point or a source may hold escapes and words such as "cgroup" of its own.
TEST(CgroupPathTest, TellsTheLinesOfCgroupMounts) {
  struct Case {
    std::string Line;
    bool IsCgroup;
  };
  for (const Case& c : {
           Case{"36 32 0:33 / /sys/fs/cgroup/memory rw,relatime - cgroup "
                "cgroup rw,memory",
                true},
           Case{"42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 "
                "cgroup2 rw",
                true},
           Case{"500 400 0:33 /docker/abc /my\\040cgroups ro shared:5 "
                "master:3 - cgroup none rw,memory",
                true},
           Case{"32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs "
                "rw,mode=755",
                false},
           Case{"25 1 254:0 /cgroup /cgroup rw - ext4 cgroup rw", false},
           Case{"36 32 0:33 / /m rw - cgroup", false},
           Case{"", false},
       }) {
    SCOPED_TRACE(c.Line);
    EXPECT_EQ(platform::IsCgroupMount(c.Line), c.IsCgroup);
  }
}

}  // namespace
