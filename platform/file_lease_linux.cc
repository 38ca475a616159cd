// The exclusion of files on Linux: a write lease. The kernel grants it only
// while no other process has the file open, and while it is held another
// open must wait for it (and is refused outright when non-blocking), so
// nobody reads or changes the file under us.
//
// A lease is granted only on a file of the process's own user (any file for
// root) on a file system that has leases. Any other file is used without one,
// as a device is, and so is a file on a network share, whose client refuses
// leases for reasons of its own; what a refusal means is told by the error
// and the file system alone (file_lease_linux.h). And the kernel takes a
// lease back lease-break-time seconds (45 by default) after another process
// first tried to open the file, so whether it still holds is asked again
// before the file is closed.

#include "platform/file_lease_linux.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <thread>

#include "platform/file_posix.h"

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

namespace {

// The descriptors that hold a lease. The program has one file open at a
// time, so a few slots are plenty; with none free, the open is refused
// rather than used with a lease that nobody would check.
constexpr int kLeaseSlots = 4;
int LeasedDescriptors[kLeaseSlots] = {-1, -1, -1, -1};

bool RememberLease(int descriptor) {
  for (int& slot : LeasedDescriptors) {
    if (slot >= 0) continue;
    slot = descriptor;
    return true;
  }
  return false;
}

bool HoldsLease(int descriptor) {
  for (int slot : LeasedDescriptors) {
    if (slot == descriptor) return true;
  }
  return false;
}

// The type of the file system that holds the open file, or
// kUnknownFileSystem when statfs() cannot tell it. The type is a number of 32
// bits, whatever the width of f_type.
std::uint32_t FileSystemType(int descriptor) {
  struct statfs status;
  if (fstatfs(descriptor, &status) != 0) return kUnknownFileSystem;
  return static_cast<std::uint32_t>(status.f_type);
}

// Asks the kernel for the write lease. False when it refuses; errno tells
// why.
bool TakeLease(int descriptor) {
  return fcntl(descriptor, F_SETLEASE, F_WRLCK) == 0;
}

// An on-access scanner (a virus scanner, an allow-listing daemon, an EDR
// agent: a fanotify listener of permission events) is handed a descriptor
// of every file that the program opens, and closes it only a moment after
// it has let the open go on. Until then the kernel refuses the lease as it
// would for any other opener. The lease is therefore asked for again, on the
// same descriptor (another open would only call the scanner again), every
// kLeaseRetryInterval for kLeaseRetryTime; a program that really has the
// file open holds it for longer, and the file is then refused.
constexpr std::chrono::milliseconds kLeaseRetryInterval(10);
constexpr std::chrono::milliseconds kLeaseRetryTime(200);

// Asks again for the lease that the kernel has just refused as held
// elsewhere, until it grants it or the time is up. False when it never did,
// or refused it for another reason.
bool AwaitLease(int descriptor) {
  const auto deadline = std::chrono::steady_clock::now() + kLeaseRetryTime;
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kLeaseRetryInterval);
    if (TakeLease(descriptor)) return true;
    if (!HeldElsewhere(errno)) return false;
  }
  return false;
}

}  // namespace

// The write lease, which is remembered, or no exclusion where the file
// cannot have a lease (UsableWithoutLease). Also false when no slot is free
// to remember the lease.
bool ExcludeOthers(int descriptor) {
  if (TakeLease(descriptor)) return RememberLease(descriptor);
  const int refusal = errno;
  if (UsableWithoutLease(refusal, FileSystemType(descriptor))) return true;
  return AwaitLease(descriptor) && RememberLease(descriptor);
}

// Another process's open of the file starts the break of the lease. A reader
// only has it downgraded to a read lease, which still keeps every writer out
// and changes nothing of the content. F_UNLCK means that a writer waits for
// the lease or has got in after the break time.
bool ExclusionStillHeld(int descriptor) {
  if (!HoldsLease(descriptor)) return true;
  int lease = fcntl(descriptor, F_GETLEASE);
  return lease == F_WRLCK || lease == F_RDLCK;
}

void ForgetExclusion(int descriptor) {
  for (int& slot : LeasedDescriptors) {
    if (slot == descriptor) slot = -1;
  }
}

}  // namespace platform
