// The run: one command from the arguments or a typed line, carried out stage
// by stage, then the final wait.

#ifndef SNIPWELL_COMMAND_DRIVER_H_
#define SNIPWELL_COMMAND_DRIVER_H_

#include <string>
#include <vector>

// Serves the one command of the process and ends it. `arguments` are the
// command-line arguments after the program's name, none of them empty.
[[noreturn]] void RunProgram(const std::vector<std::string>& arguments);

#endif  // SNIPWELL_COMMAND_DRIVER_H_
