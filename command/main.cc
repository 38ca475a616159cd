// The entry point of snipwell.

#include <new>

#include "command/driver.h"
#include "command/line_console.h"
#include "platform/command_line.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  platform::StartConsoleProgram();
  // Only the texts of the command can exhaust memory by an exception: a line
  // of input has no length limit. The part's memory is asked for without one.
  try {
    RunProgram(platform::ArgumentList(argc, argv));
  } catch (const std::bad_alloc&) {
    FailOutOfMemory();
  }
}
