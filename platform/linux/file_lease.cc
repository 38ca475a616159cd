// The exclusion of files on Linux: a write lease. The kernel grants it only
// while no other process has the file open, and while it is held another
// open must wait for it (and is refused outright when non-blocking), so
// nobody reads or changes the file under us.
//
// A lease is granted only on a file of the process's own user (any file for
// root) on a file system that has leases. Any other file is used without one,
// as a device is, and so is a file on a network share, whose client refuses
// leases for reasons of its own; what a refusal means is told by the error
// and the file system alone (linux/file_lease.h).
//
// Another process's open of a leased file begins the break of the lease and
// waits. The kernel lets a writer in only when the lease is given up, which
// the program does by closing the file once the work is done, or when
// /proc/sys/fs/lease-break-time (45 seconds by default) has passed since the
// break began. So a break is no loss: the exclusion is lost only once the
// break time can have passed (ExclusionHolds), and the waiting writer gets in
// after the part is complete. When the break began is noted by the lease's
// own signal, whose handler is set at the start (PrepareExclusion), and by
// every look that still finds the lease intact.

#include "platform/linux/file_lease.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <thread>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/file_posix.h"
#include "platform/retry_posix.h"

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

bool ExclusionHolds(int lease, double since_break, int break_time) {
  if (lease == F_WRLCK || lease == F_RDLCK) return true;
  if (lease != F_UNLCK || break_time == kUnreadBreakTime) return false;
  return since_break < break_time - kBreakMargin;
}

namespace {

// What the layer knows of one lease. The descriptor and the note of the
// break are shared with the handler of the break signal, which runs between
// any two instructions of the program; they are volatile sig_atomic_t, and
// the handler writes the time before it sets the flag, and only while the
// flag is clear, so that the time is whole whenever the flag is seen set.
struct LeaseWatch {
  // The leased descriptor, or -1 for a free slot.
  volatile sig_atomic_t Descriptor;
  // Set by the handler when the kernel signals a break, with the time that
  // it ran (MonotonicSeconds).
  volatile sig_atomic_t BreakNoted;
  volatile double NotedAt;
  // The time just before the last look that found the lease intact, or
  // before the request that was granted it.
  double LastIntact;
  // Whether a look has found the lease broken for a writer, and the break
  // time read then.
  bool BreakSeen;
  int BreakTime;
};

// The leases. The program has one file open at a time, two while a part is
// copied, so a few slots are plenty; with none free, the open is refused
// rather than used with a lease that nobody would look at.
constexpr int kLeaseSlots = 4;
LeaseWatch Watches[kLeaseSlots] = {{-1, 0, 0, 0, false, kUnreadBreakTime},
                                   {-1, 0, 0, 0, false, kUnreadBreakTime},
                                   {-1, 0, 0, 0, false, kUnreadBreakTime},
                                   {-1, 0, 0, 0, false, kUnreadBreakTime}};

// The handler of the break signal: it notes that the break of the lease on
// the descriptor that the kernel names (si_fd) began, and when. Only the
// kernel's own signal of a lease break (si_code POLL_MSG) counts, not one
// that another process sent with kill(). MonotonicSeconds only reads
// clock_gettime, which a signal handler may call. The clock, as the
// kernel's count of the break time, stands still while the machine sleeps.
void NoteBreak(int, siginfo_t* info, void*) {
  if (info->si_code != POLL_MSG) return;
  const int saved = errno;
  const double now = MonotonicSeconds();
  for (LeaseWatch& watch : Watches) {
    if (watch.Descriptor != info->si_fd || watch.BreakNoted != 0) continue;
    watch.NotedAt = now;
    watch.BreakNoted = 1;
  }
  errno = saved;
}

// Whether the handler of the break signal is in place (PrepareExclusion).
bool BreakSignalReady = false;

// Has the kernel tell of a break of the descriptor's lease by the break
// signal rather than by SIGIO. Where it refuses, a break is noted by the
// looks alone.
void AskForBreakSignal(int descriptor) {
  if (BreakSignalReady) fcntl(descriptor, F_SETSIG, SIGRTMIN);
}

LeaseWatch* WatchOf(int descriptor) {
  for (LeaseWatch& watch : Watches) {
    if (watch.Descriptor == descriptor) return &watch;
  }
  return nullptr;
}

// Watches the lease that the descriptor was granted by the request made at
// `asked`. The descriptor is set last, so that the handler finds the watch
// only when it is ready.
bool WatchLease(int descriptor, double asked) {
  LeaseWatch* watch = WatchOf(-1);
  if (watch == nullptr) return false;
  watch->BreakNoted = 0;
  watch->LastIntact = asked;
  watch->BreakSeen = false;
  watch->BreakTime = kUnreadBreakTime;
  watch->Descriptor = descriptor;
  return true;
}

// lease-break-time, in whole seconds, or kUnreadBreakTime when the file
// cannot be read or holds no such number (no /proc in a container).
int ReadBreakTime() {
  const int file = RetryInterrupted([] {
    return open("/proc/sys/fs/lease-break-time", O_RDONLY | O_CLOEXEC);
  });
  if (file < 0) return kUnreadBreakTime;
  char text[32] = {};
  const ssize_t length =
      RetryInterrupted([&] { return read(file, text, sizeof text - 1); });
  close(file);
  if (length <= 0) return kUnreadBreakTime;
  int seconds = 0;
  int digits = 0;
  for (const char* at = text; *at >= '0' && *at <= '9'; ++at, ++digits) {
    if (seconds > 100000000) return kUnreadBreakTime;
    seconds = seconds * 10 + (*at - '0');
  }
  return digits > 0 && text[digits] == '\n' ? seconds : kUnreadBreakTime;
}

// When the break of the watched lease began, as early as the program can
// tell. It began after the last look that found the lease intact (or the
// grant of the lease), and before the handler of the break signal ran; but
// the handler may run late, only when the process next leaves the kernel: at
// the end of the request during which the break began (up to a quarter of a
// second of the copy), or once a stopped process goes on. So the note is
// never taken alone: the beginning is the earlier of the two.
double BreakBegan(const LeaseWatch& watch) {
  if (watch.BreakNoted == 0) return watch.LastIntact;
  return std::min(watch.LastIntact, static_cast<double>(watch.NotedAt));
}

// The type of the file system that holds the open file, or
// kUnknownFileSystem when statfs() cannot tell it. The type is a number of 32
// bits, whatever the width of f_type.
std::uint32_t FileSystemType(int descriptor) {
  struct statfs status;
  if (fstatfs(descriptor, &status) != 0) return kUnknownFileSystem;
  return static_cast<std::uint32_t>(status.f_type);
}

// Asks the kernel for the write lease, after the break signal. `asked` gets
// the time just before the request. False when it refuses; errno tells why.
bool TakeLease(int descriptor, double* asked) {
  AskForBreakSignal(descriptor);
  *asked = MonotonicSeconds();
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
bool AwaitLease(int descriptor, double* asked) {
  const auto deadline = std::chrono::steady_clock::now() + kLeaseRetryTime;
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kLeaseRetryInterval);
    if (TakeLease(descriptor, asked)) return true;
    if (!HeldElsewhere(errno)) return false;
  }
  return false;
}

}  // namespace

// The kernel tells the holder of a lease of a break by SIGIO, whose default
// action ends the process: it is ignored. The break signal that a lease asks
// for instead is a real-time one, which is queued, so that the breaks of the
// source and of the output at one moment are both told, each with its
// descriptor; its handler is set here (SA_RESTART: the program's calls go on
// after it). Where the handler cannot be set, the leases keep SIGIO, and so
// does a lease whose signal could not be queued.
void PrepareExclusion() {
  signal(SIGIO, SIG_IGN);
  struct sigaction action = {};
  action.sa_sigaction = NoteBreak;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  BreakSignalReady = sigaction(SIGRTMIN, &action, nullptr) == 0;
}

// The write lease, which is watched from the request that was granted it,
// at once or on a retry alike, or no exclusion where the file cannot have a
// lease (UsableWithoutLease). Also false when no slot is free to watch the
// lease.
bool ExcludeOthers(int descriptor) {
  double asked = 0;
  if (TakeLease(descriptor, &asked)) return WatchLease(descriptor, asked);
  const int refusal = errno;
  if (UsableWithoutLease(refusal, FileSystemType(descriptor))) return true;
  return AwaitLease(descriptor, &asked) && WatchLease(descriptor, asked);
}

// Looks at the lease (ExclusionHolds). A look that finds it intact notes
// the time, and clears an earlier note of the handler: the break that a
// later look finds began after this one. The first look that finds it
// broken for a writer reads the break time, which the kernel read when the
// break began.
bool ExclusionHeld(FileHandle file) {
  const int descriptor = static_cast<int>(file);
  LeaseWatch* watch = WatchOf(descriptor);
  if (watch == nullptr) return true;
  const double before = MonotonicSeconds();
  const int lease = fcntl(descriptor, F_GETLEASE);
  if (lease == F_WRLCK || lease == F_RDLCK) {
    watch->LastIntact = before;
    watch->BreakNoted = 0;
  } else if (lease == F_UNLCK && !watch->BreakSeen) {
    watch->BreakSeen = true;
    watch->BreakTime = ReadBreakTime();
  }
  return ExclusionHolds(lease, MonotonicSeconds() - BreakBegan(*watch),
                        watch->BreakTime);
}

// The descriptor is freed first, so that the handler no longer finds it.
void ForgetExclusion(int descriptor) {
  LeaseWatch* watch = WatchOf(descriptor);
  if (watch != nullptr) watch->Descriptor = -1;
}

}  // namespace platform
