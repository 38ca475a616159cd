// What the Linux kernel's answers about a lease mean: whether a file whose
// lease was refused is used all the same, told from the error of F_SETLEASE
// and the type of the file system that statfs() reports, and whether a lease
// that another process has begun to break still keeps it out, told from the
// answer of F_GETLEASE, the time since the break began and the break time.
// These functions make no system call, so that each decision has a table of
// its own; the exclusion of Linux (linux/file_lease.cc, for file_posix.h)
// asks the kernel and then asks them.

#ifndef SNIPWELL_PLATFORM_LINUX_FILE_LEASE_H_
#define SNIPWELL_PLATFORM_LINUX_FILE_LEASE_H_

#include <cstdint>

namespace platform {

// The type of a file system that statfs() could not tell; no file system has
// it.
constexpr std::uint32_t kUnknownFileSystem = 0;

// True when the kernel refused the lease with `error` because another
// descriptor of the file is open: EAGAIN, which is EWOULDBLOCK on Linux.
bool HeldElsewhere(int error);

// True for a network file system, by the type that statfs() reports (the
// f_type of struct statfs, as a number of 32 bits whatever its width), whose
// client refuses leases of its own accord.
bool IsNetworkFileSystem(std::uint32_t type);

// Whether a file whose lease the kernel refused with `error`, on a file
// system of `type`, is used all the same, without one:
//
//   error         the file system is     the file is
//   ------------  ---------------------  ---------------------------------
//   EAGAIN        a network file system  used: its client refuses leases
//                                        of its own accord
//   EAGAIN        any other, or unknown  not without one: another process
//                                        has it open, if only for a moment
//   any other     any                    used, as a device is
//
// Every error but EAGAIN is taken to say that this file cannot have a lease:
// the kernel gives EACCES for a file of another owner, and EINVAL on a file
// system without leases and on a device.
bool UsableWithoutLease(int error, std::uint32_t type);

// The break time that /proc/sys/fs/lease-break-time did not give: no setting
// has it.
constexpr int kUnreadBreakTime = -1;

// How much sooner than the break time a break is counted as a loss, in
// seconds: a quarter of a second, as long as a request of the copy, covers
// the kernel's count of the break time in ticks of its clock (a hundredth of
// a second at the coarsest) and a break time read a moment after the kernel
// read it, at a cost that the default break time of 45 seconds never feels.
constexpr double kBreakMargin = 0.25;

// Whether the write lease of a file still keeps every other writer out. Another
// process's open begins the break of the lease and waits; the kernel lets a
// writer in only when the lease is given up (closed) or when the break time
// (`break_time`, lease-break-time in whole seconds, as the kernel read it
// when the break began) has passed since the break began. `lease` is what
// F_GETLEASE answered: the type that the lease is being broken to while a
// break runs, the lease's own type otherwise; `since_break` the seconds
// since the break began, which only counts where the answer is F_UNLCK.
//
//   lease    break time      since the break began   the exclusion
//   -------  --------------  ----------------------  -------------------------
//   F_WRLCK  any             any                     holds: no break
//   F_RDLCK  any             any                     holds: a reader's open
//                                                    only turns the lease into
//                                                    a read lease, which still
//                                                    keeps every writer out
//   F_UNLCK  T seconds       x < T - kBreakMargin    holds: the writer waits
//   F_UNLCK  T seconds       x >= T - kBreakMargin   lost: the writer may be in
//   F_UNLCK  unread          any                     lost: the kernel's
//                                                    deadline is not known
//   other    any             any                     lost: F_GETLEASE failed
//
// F_UNLCK is also the answer once the kernel has taken the lease back, which
// it does only at the break time, so the lease is never found gone sooner.
// A break time of 0 or less (whose meaning to the kernel is not relied on)
// counts as lost at once, as an unread one does.
bool ExclusionHolds(int lease, double since_break, int break_time);

}  // namespace platform

#endif  // SNIPWELL_PLATFORM_LINUX_FILE_LEASE_H_
