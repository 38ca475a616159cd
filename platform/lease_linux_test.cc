// Tests of what a refused lease means on Linux: every error that the kernel
// gives F_SETLEASE, on the network file systems and on local ones. The
// preloaded network share of the end-to-end tests stands for the wiring
// alone: that the file layer asks these functions with what the kernel said.

#include "platform/lease_linux.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <linux/magic.h>

#include <cstdint>

namespace {

struct FileSystem {
  const char* Name;
  std::uint32_t Type;
  bool IsShare;
};

// Every network file system that the layer knows, and local ones beside
// them: those of disks, of memory, of containers, and FUSE, whose leases
// are the kernel's own.
constexpr FileSystem kFileSystems[] = {
    {"NFS", NFS_SUPER_MAGIC, true},
    {"SMB2", SMB2_SUPER_MAGIC, true},
    {"CIFS", CIFS_SUPER_MAGIC, true},
    {"SMB", SMB_SUPER_MAGIC, true},
    {"9p", V9FS_MAGIC, true},
    {"Ceph", CEPH_SUPER_MAGIC, true},
    {"OpenAFS", AFS_SUPER_MAGIC, true},
    {"kAFS", AFS_FS_MAGIC, true},
    {"ext4", EXT4_SUPER_MAGIC, false},
    {"XFS", XFS_SUPER_MAGIC, false},
    {"btrfs", BTRFS_SUPER_MAGIC, false},
    {"tmpfs", TMPFS_MAGIC, false},
    {"overlayfs", OVERLAYFS_SUPER_MAGIC, false},
    {"FUSE", FUSE_SUPER_MAGIC, false},
    {"unknown", platform::kUnknownFileSystem, false},
};

TEST(LeaseTest, OnlyTheNetworkFileSystemsAreShares) {
  for (const FileSystem& system : kFileSystems) {
    SCOPED_TRACE(system.Name);
    EXPECT_EQ(platform::IsNetworkFileSystem(system.Type), system.IsShare);
  }
}

// Only EAGAIN (EWOULDBLOCK) says that another descriptor of the file is
// open; every other error says that the file cannot have a lease.
TEST(LeaseTest, OnlyEagainMeansThatTheFileIsOpenElsewhere) {
  struct Case {
    const char* Name;
    int Error;
    bool Elsewhere;
  };
  for (const Case& c :
       {Case{"EAGAIN", EAGAIN, true}, Case{"EWOULDBLOCK", EWOULDBLOCK, true},
        Case{"EACCES", EACCES, false}, Case{"EINVAL", EINVAL, false},
        Case{"ENOLCK", ENOLCK, false}, Case{"EBADF", EBADF, false},
        Case{"no error", 0, false}}) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(platform::HeldElsewhere(c.Error), c.Elsewhere);
  }
}

// The decision, case by case: a file is used without a lease unless the
// kernel refused it as open elsewhere on a file system that is no share.
// The kernel gives EAGAIN for another opener, EACCES for a file of another
// owner, EINVAL for a device or a file system without leases, and ENOLCK
// when it has no memory for the lease.
TEST(LeaseTest, AFileIsUsedWithoutALeaseUnlessItIsOpenElsewhereLocally) {
  struct Case {
    const char* Name;
    int Error;
    std::uint32_t Type;
    bool Usable;
  };
  for (const Case& c : {
           Case{"EAGAIN on NFS", EAGAIN, NFS_SUPER_MAGIC, true},
           Case{"EAGAIN on SMB2", EAGAIN, SMB2_SUPER_MAGIC, true},
           Case{"EAGAIN on CIFS", EAGAIN, CIFS_SUPER_MAGIC, true},
           Case{"EAGAIN on SMB", EAGAIN, SMB_SUPER_MAGIC, true},
           Case{"EAGAIN on 9p", EAGAIN, V9FS_MAGIC, true},
           Case{"EAGAIN on Ceph", EAGAIN, CEPH_SUPER_MAGIC, true},
           Case{"EAGAIN on OpenAFS", EAGAIN, AFS_SUPER_MAGIC, true},
           Case{"EAGAIN on kAFS", EAGAIN, AFS_FS_MAGIC, true},
           Case{"EAGAIN on ext4", EAGAIN, EXT4_SUPER_MAGIC, false},
           Case{"EAGAIN on XFS", EAGAIN, XFS_SUPER_MAGIC, false},
           Case{"EAGAIN on tmpfs", EAGAIN, TMPFS_MAGIC, false},
           Case{"EAGAIN on FUSE", EAGAIN, FUSE_SUPER_MAGIC, false},
           Case{"EAGAIN, type unknown", EAGAIN, platform::kUnknownFileSystem,
                false},
           Case{"EACCES on ext4", EACCES, EXT4_SUPER_MAGIC, true},
           Case{"EACCES on NFS", EACCES, NFS_SUPER_MAGIC, true},
           Case{"EINVAL on ext4", EINVAL, EXT4_SUPER_MAGIC, true},
           Case{"EINVAL on FUSE", EINVAL, FUSE_SUPER_MAGIC, true},
           Case{"EINVAL, type unknown", EINVAL, platform::kUnknownFileSystem,
                true},
           Case{"ENOLCK on btrfs", ENOLCK, BTRFS_SUPER_MAGIC, true},
       }) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(platform::UsableWithoutLease(c.Error, c.Type), c.Usable);
  }
}

}  // namespace
