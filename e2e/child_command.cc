// The command and the environment of a run's child.

#include "child_command.h"

#include <algorithm>
#include <string>
#include <vector>

#include "process.h"
#include "raw_command_line.h"

namespace e2e {
namespace {

// The prefix words, and the run's own settings after the option that passes
// them to the program, when there is one. (qemu would split a setting at a
// comma; none of the suite's settings has one.)
std::vector<std::string> RunPrefixWords(const RunOptions& options) {
  std::vector<std::string> words = PrefixWords();
  const std::string option = EnvironmentValue("SNIPWELL_PREFIX_SETTING");
  // Without such an option the prefix stands alone, and ChildEnvironment puts the settings into
  // the environment instead.
  if (option.empty()) return words;
  for (const std::string& setting : options.Environment) {
    // The option is repeated before each setting: A=1 and B=2 become four words, option, A=1,
    // option, B=2.
    words.push_back(option);
    words.push_back(setting);
  }
  return words;
}

// The name of a "NAME=value" setting, with the equals sign.
std::string SettingName(const std::string& setting) {
  // For "A=1" the sign is at 1 and the result is "A=". Without a sign, find gives npos, adding 1
  // wraps to 0 and the name is empty.
  return setting.substr(0, setting.find('=') + 1);
}

// The word with the run's copy in place of a file of the suite that it names
// alone or as the value of a setting: "/b/snipwell" or "LOCPATH=/b/locales".
std::string WithCopy(const RunOptions& options, const std::string& word) {
  const std::string name = SettingName(word);
  auto copy = options.Copies.find(word.substr(name.size()));
  return copy == options.Copies.end() ? word : name + copy->second;
}

// The words or settings, each with the run's copies.
std::vector<std::string> WithCopies(const RunOptions& options,
                                    std::vector<std::string> words) {
  for (std::string& word : words) word = WithCopy(options, word);
  return words;
}

}  // namespace

bool NeedsLauncher(const RunOptions& options) {
  if (options.RawArguments || !options.ControlCOnceExists.empty()) return true;
  return IsWindowsProgram() && (options.InputKind == InputKind::kClosed ||
                                options.OutputKind == OutputKind::kClosed);
}

std::string MissingPrerequisite(const RunOptions& options) {
  if (EnvironmentValue("SNIPWELL_PROGRAM").empty()) {
    return "SNIPWELL_PROGRAM does not name the program under test";
  }
  if (options.RawArguments && !IsWindowsProgram()) {
    return "a raw command line needs the Windows program and the launcher";
  }
  if (!options.ControlCOnceExists.empty() && !IsWindowsProgram()) {
    return "Ctrl+C of a console needs the Windows program and the launcher";
  }
  return std::string();
}

std::vector<std::string> CommandWords(const RunOptions& options,
                                      const std::string& tail_file) {
  std::vector<std::string> words = options.Wrapper;
  std::vector<std::string> prefix = RunPrefixWords(options);
  words.insert(words.end(), prefix.begin(), prefix.end());
  if (NeedsLauncher(options)) {
    std::vector<std::string> launcher =
        LauncherWords(options.InputKind == InputKind::kClosed,
                      options.OutputKind == OutputKind::kClosed,
                      options.ControlCOnceExists, tail_file);
    words.insert(words.end(), launcher.begin(), launcher.end());
    return WithCopies(options, words);
  }
  words.push_back(ProgramPath(EnvironmentValue("SNIPWELL_PROGRAM")));
  words = WithCopies(options, words);
  words.insert(words.end(), options.Arguments.begin(), options.Arguments.end());
  return words;
}

std::vector<std::string> ChildEnvironment(const RunOptions& options) {
  std::vector<std::string> settings = OwnEnvironment();
  if (!EnvironmentValue("SNIPWELL_PREFIX_SETTING").empty()) return settings;
  settings.erase(std::remove_if(settings.begin(), settings.end(),
                                [&](const std::string& setting) {
                                  return std::any_of(
                                      options.Environment.begin(),
                                      options.Environment.end(),
                                      [&](const std::string& own) {
                                        return SettingName(own) ==
                                               SettingName(setting);
                                      });
                                }),
                 settings.end());
  const std::vector<std::string> own = WithCopies(options, options.Environment);
  settings.insert(settings.end(), own.begin(), own.end());
  return settings;
}

bool IsWindowsProgram() {
  return !EnvironmentValue("SNIPWELL_LAUNCHER").empty();
}

bool IsPosixOnlyProgram() {
  // Only the exact word counts; any other value leaves the Linux cases switched on.
  return EnvironmentValue("SNIPWELL_E2E_SYSTEM") == "posix";
}

}  // namespace e2e
