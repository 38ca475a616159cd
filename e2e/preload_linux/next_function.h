// What every preload library needs to pass a call on: the C library's own
// function that its definition stands in front of.

#ifndef SNIPWELL_E2E_PRELOAD_NEXT_FUNCTION_H_
#define SNIPWELL_E2E_PRELOAD_NEXT_FUNCTION_H_

#include <dlfcn.h>

// The function of this name in the libraries loaded after this one.
template <typename Function>
Function NextFunction(const char* name) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

#endif  // SNIPWELL_E2E_PRELOAD_NEXT_FUNCTION_H_
