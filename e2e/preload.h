// The libraries that the tests of faults preload into the program under
// test (e2e/preload_linux/, Linux only), and whether the program lets one
// in at all.

#ifndef SNIPWELL_E2E_PRELOAD_H_
#define SNIPWELL_E2E_PRELOAD_H_

#include <string>
#include <vector>

#include "run_options.h"

namespace e2e {

// The file of the preload library `name` (e2e/preload_linux/NAME.cc:
// "slow_transfer", "network_share", ...), as the setting
// SNIPWELL_E2E_<NAME>_LIBRARY names it to the suite: the one built with the
// suite, or for a program under an emulator the one built for its processor
// (cmake/test-suites.cmake).
std::string PreloadLibrary(const std::string& name);

// The setting of ASAN_OPTIONS that lets a program built with AddressSanitizer
// start with a library preloaded before the sanitizer's runtime.
std::string SanitizerOptions();

// The environment of a run with the library preloaded and these settings of
// its own, which a program built with AddressSanitizer accepts as well.
std::vector<std::string> Preloaded(const std::string& library,
                                   const std::vector<std::string>& settings);

// Adds the library to those that the run preloads, with these settings of
// its own: the run's environment then preloads every library that was
// added, in the order of the calls, as Preloaded would preload one.
void AddPreloaded(RunOptions* options, const std::string& library,
                  const std::vector<std::string>& settings);

// Why a library preloaded into the program under test cannot reach its
// calls, or nothing when it can: the Windows program under wine opens and
// transfers files in wine's server process, and a library preloaded into it
// acts on the calls of wine itself; a statically linked program has no
// dynamic loader, which alone preloads a library. A test that preloads one
// skips itself with this reason.
std::string WhyNoPreload();

}  // namespace e2e

#endif  // SNIPWELL_E2E_PRELOAD_H_
