// The argument list on POSIX: argv, already split by the caller's shell.

#include "platform/command_line.h"

namespace platform {

// An empty argument is skipped: the joined command never holds an empty word,
// as on a platform that splits a raw command line itself.
std::vector<std::string> ArgumentList(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int index = 1; index < argc; ++index) {
    if (argv[index][0] != '\0') arguments.emplace_back(argv[index]);
  }
  return arguments;
}

}  // namespace platform
