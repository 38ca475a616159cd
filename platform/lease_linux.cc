// The meaning of a refused lease on Linux, from the error and the type of
// the file system alone.

#include "platform/lease_linux.h"

#include <errno.h>
#include <linux/magic.h>

#include <algorithm>
#include <iterator>

namespace platform {

namespace {

// Network file systems, by the names that <linux/magic.h> gives their types.
// Their clients refuse a lease with EAGAIN whenever the server has not handed
// the file over to them: the NFSv4 client grants one only under a
// delegation, the SMB client only under a caching oplock, and a file opened
// for reading never gets a write delegation. So on them EAGAIN does not mean
// that another process has the file open. And a lease taken on one client
// could not keep out the other clients of the share anyway: such a file is
// used without exclusion, as on a file system that has no leases.
//
// FUSE (FUSE_SUPER_MAGIC) is not among them, although a FUSE file system may
// stand for a share (sshfs): a FUSE server is never asked about leases. The
// kernel grants and refuses them itself, by the opens of this machine, as on
// a local file system (or, where it has no leases for FUSE, refuses every one
// with EINVAL, and the file is used without one). So an EAGAIN there still
// means that another process of this machine has the file open.
constexpr std::uint32_t kNetworkFileSystems[] = {
    NFS_SUPER_MAGIC,   // NFS
    SMB2_SUPER_MAGIC,  // SMB2 and SMB3
    CIFS_SUPER_MAGIC,  // CIFS
    SMB_SUPER_MAGIC,   // SMB, the old client
    V9FS_MAGIC,        // 9p
    CEPH_SUPER_MAGIC,  // Ceph
    AFS_SUPER_MAGIC,   // AFS (OpenAFS)
    AFS_FS_MAGIC,      // AFS (the kernel's own client)
};

}  // namespace

bool HeldElsewhere(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

bool IsNetworkFileSystem(std::uint32_t type) {
  return std::find(std::begin(kNetworkFileSystems),
                   std::end(kNetworkFileSystems),
                   type) != std::end(kNetworkFileSystems);
}

bool UsableWithoutLease(int error, std::uint32_t type) {
  return !HeldElsewhere(error) || IsNetworkFileSystem(type);
}

}  // namespace platform
