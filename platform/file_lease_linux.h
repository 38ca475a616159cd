// What a lease that the Linux kernel refused means, told from what the
// kernel said: the error of F_SETLEASE and the type of the file system that
// statfs() reports. These functions make no system call, so that the
// decision has a table of its own; the exclusion of Linux
// (file_lease_linux.cc, for file_posix.h) asks the kernel and then asks
// them.

#ifndef SNIPWELL_PLATFORM_FILE_LEASE_LINUX_H_
#define SNIPWELL_PLATFORM_FILE_LEASE_LINUX_H_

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

}  // namespace platform

#endif  // SNIPWELL_PLATFORM_FILE_LEASE_LINUX_H_
