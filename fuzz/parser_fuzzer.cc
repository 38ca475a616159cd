// Fuzz target for the whole parse of a command, over the fake platform with a
// few files. For any command text the parse returns, prints nothing when it
// accepts, and prints exactly one message (of one line, or of two for the
// direction and the amount) when it refuses.

#include <cstddef>
#include <cstdint>
#include <string>

#include "command/command_state.h"
#include "command/line_console.h"
#include "command/parser.h"
#include "fuzz/check.h"
#include "test/fake_platform.h"
#include "test/program_texts.h"
#include "test/run_program.h"

namespace {

using fuzz::Check;

// Every message that a refusal may print, with the fields as the parse left
// them. A token may itself hold CR LF (an argument can), so the output is
// compared whole rather than counted in lines.
bool IsOneMessage(const std::string& output) {
  const std::string& token = CommandState.CommandText;
  const Lines messages[] = {
      UnknownCommand(token),
      BadDirection(),
      BadNumber(token),
      BadUnit(token),
      BadAmount(),
      BadCommand(),
      MissingSource(CommandState.SourceFileName),
      NoOutputFile(),
  };
  for (const Lines& message : messages) {
    if (output == Printed(message)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  harness::ResetProcess();
  fake::Fake.Files["a.txt"].Content = "abc";
  fake::Fake.Files["My File"].Content = "abc";
  fake::Fake.Files["dir"].IsDirectory = true;
  CommandState.FromBeginning = true;
  CommandState.CommandText.assign(reinterpret_cast<const char*>(data), size);
  ParseCommand();
  WritePendingOutput();
  const std::string& output = fake::Fake.Output;
  if (!CommandState.CommandFailed) {
    Check(output.empty(), "an accepted command printed something");
    Check(CommandState.ByteCount >= 0, "a negative byte count was accepted");
    return 0;
  }
  Check(IsOneMessage(output), "a refusal printed other than one message");
  return 0;
}
