// The name of fcntl that a 32-bit program built with 64-bit times calls,
// __fcntl_time64, in the network share library (network_share.cc): the lease
// of the shared file is refused there too. Built only for 32-bit Linux,
// whose C library has that name.

#include <stdarg.h>

#include "network_share.h"

extern "C" int __fcntl_time64(int descriptor, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  void* argument = va_arg(arguments, void*);
  va_end(arguments);
  return SharedFileFcntl("__fcntl_time64", descriptor, command, argument);
}
