// What the two files of the network share library (network_share.cc and, on
// 32-bit Linux, network_share_time64.cc) share.

#ifndef SNIPWELL_E2E_PRELOAD_NETWORK_SHARE_H_
#define SNIPWELL_E2E_PRELOAD_NETWORK_SHARE_H_

// fcntl as the C library's function `name` (fcntl, fcntl64 or
// __fcntl_time64) does it, except that F_SETLEASE on a descriptor of the
// shared file fails with EAGAIN.
int SharedFileFcntl(const char* name, int descriptor, int command,
                    void* argument);

#endif  // SNIPWELL_E2E_PRELOAD_NETWORK_SHARE_H_
