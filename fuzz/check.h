// The checks of the fuzz targets. A failed check prints what went wrong on
// standard error and aborts, so that libFuzzer stops and keeps the input.

#ifndef SNIPWELL_FUZZ_CHECK_H_
#define SNIPWELL_FUZZ_CHECK_H_

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what.c_str());
  std::abort();
}

// Fails with `what` unless `condition` holds; a non-empty `input` is shown
// after it, between brackets.
inline void Check(bool condition, const char* what,
                  std::string_view input = {}) {
  if (condition) return;
  if (input.empty()) Fail(what);
  Fail(std::string(what) + " for [" + std::string(input) + "]");
}

}  // namespace fuzz

#endif  // SNIPWELL_FUZZ_CHECK_H_
