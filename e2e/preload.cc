// The preload libraries of the end-to-end tests, found through the settings
// of the suite.

#include "preload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "child_command.h"
#include "process.h"
#include "program_linking.h"

namespace e2e {

std::string PreloadLibrary(const std::string& name) {
  std::string setting = "SNIPWELL_E2E_";
  for (char c : name) {
    setting += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  setting += "_LIBRARY";
  std::string library = EnvironmentValue(setting.c_str());
  if (library.empty()) ADD_FAILURE() << setting << " names no library";
  return library;
}

// AddressSanitizer wants its runtime first among the libraries and refuses
// to start after a preloaded one unless told not to.
std::string SanitizerOptions() {
  const char* options = std::getenv("ASAN_OPTIONS");
  std::string own = options == nullptr ? "" : std::string(options) + ":";
  return "ASAN_OPTIONS=" + own + "verify_asan_link_order=0";
}

std::vector<std::string> Preloaded(const std::string& library,
                                   const std::vector<std::string>& settings) {
  std::vector<std::string> environment = {"LD_PRELOAD=" + library};
  environment.insert(environment.end(), settings.begin(), settings.end());
  environment.push_back(SanitizerOptions());
  return environment;
}

void AddPreloaded(RunOptions* options, const std::string& library,
                  const std::vector<std::string>& settings) {
  const std::string kSetting = "LD_PRELOAD=";
  std::vector<std::string>& environment = options->Environment;
  auto preload = std::find_if(environment.begin(), environment.end(),
                              [&](const std::string& setting) {
                                return setting.rfind(kSetting, 0) == 0;
                              });
  if (preload == environment.end()) {
    const std::vector<std::string> added = Preloaded(library, settings);
    environment.insert(environment.end(), added.begin(), added.end());
    return;
  }
  *preload += ":" + library;
  environment.insert(environment.end(), settings.begin(), settings.end());
}

std::string WhyNoPreload() {
  if (IsWindowsProgram()) {
    return "wine opens and transfers files in its server process, which the "
           "preloaded library does not reach";
  }
  // Read once: the program does not change while the suite runs.
  static const Linking linking =
      ProgramLinking(ProgramPath(EnvironmentValue("SNIPWELL_PROGRAM")));
  if (linking == Linking::kStatic) {
    return "the program is statically linked: it has no dynamic loader, "
           "which alone preloads a library";
  }
  return std::string();
}

}  // namespace e2e
