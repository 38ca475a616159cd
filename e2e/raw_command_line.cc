// Arguments written as a raw command line that the Windows program's own
// splitting takes apart again.

#include "raw_command_line.h"

#include <algorithm>

#include "process.h"
#include "work_files.h"

namespace e2e {
namespace {

// A blank of a raw command line: any byte from 1 to 32. This is a deliberate
// second copy of the program's rule (platform/command_line_split.cc): the
// suite quotes arguments so that the program's own splitting takes them
// apart again, and a suite that used the program's function would follow
// it into any fault of it.
bool IsBlank(char byte) {
  auto value = static_cast<unsigned char>(byte);
  return value >= 1 && value <= 32;
}

// One space between two arguments, and double quotes around one that holds
// a blank or is empty. The program's rules know no escape, so an argument
// with a double quote or a NUL byte cannot be written.
bool QuotedArguments(const std::vector<std::string>& arguments,
                     std::string* line) {
  for (const std::string& argument : arguments) {
    if (argument.find_first_of(std::string("\"\0", 2)) != std::string::npos) {
      return false;
    }
    bool quoted = argument.empty() ||
                  std::any_of(argument.begin(), argument.end(), IsBlank);
    if (!line->empty()) *line += ' ';
    *line += quoted ? "\"" + argument + "\"" : argument;
  }
  return true;
}

}  // namespace

std::vector<std::string> LauncherWords(bool no_input, bool no_output,
                                       const std::string& control_c_file,
                                       const std::string& tail_file) {
  std::vector<std::string> words = {
      ProgramPath(EnvironmentValue("SNIPWELL_LAUNCHER"))};
  if (no_input) words.emplace_back("--no-input");
  if (no_output) words.emplace_back("--no-output");
  if (!control_c_file.empty()) {
    words.emplace_back("--control-c");
    words.push_back(control_c_file);
  }
  words.push_back(ProgramPath(EnvironmentValue("SNIPWELL_PROGRAM")));
  words.push_back(tail_file);
  return words;
}

bool WriteCommandTail(const std::vector<std::string>& arguments,
                      const std::optional<std::string>& raw,
                      const std::string& path, std::string* failure) {
  std::string line;
  if (raw) {
    line = *raw;
  } else if (!QuotedArguments(arguments, &line)) {
    *failure = "an argument cannot be written on a raw command line";
    return false;
  }
  if (!WriteFileBytes(path, " " + line)) {
    *failure = "cannot write the command line for the launcher";
    return false;
  }
  return true;
}

}  // namespace e2e
