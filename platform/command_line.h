// The arguments that the process was started with.

#ifndef SNIPWELL_PLATFORM_COMMAND_LINE_H_
#define SNIPWELL_PLATFORM_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace platform {

// The arguments after the program's name, in order. None of them is empty.
// `argc` and `argv` are what main() was given; a platform whose own command
// line is the authority (Windows) may ignore them.
std::vector<std::string> ArgumentList(int argc, char** argv);

}  // namespace platform

#endif  // SNIPWELL_PLATFORM_COMMAND_LINE_H_
