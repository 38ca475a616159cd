// The entry point of snipwell.

#include "command/driver.h"
#include "platform/command_line.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  platform::StartConsoleProgram();
  RunProgram(platform::ArgumentList(argc, argv));
}
