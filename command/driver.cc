// The driver: the whole control flow of a run, from getting the command text
// to the exit code. It rejects nothing itself; every check belongs to a stage.

#include "command/driver.h"

#include <string>
#include <vector>

#include "command/byte_string.h"
#include "command/command_state.h"
#include "command/line_console.h"
#include "command/parser.h"
#include "command/tokenizer.h"
#include "platform/console.h"
#include "platform/locale_compare.h"
#include "transfer/extract.h"
#include "transfer/file_output.h"
#include "transfer/pager.h"

namespace {

void PrintPrompt() {
  PrintLine("Zandrel Snipwell");
  PrintLine("-  Enter nothing to quit");
  PrintLine("-  Enter \"help\" to show help");
  PrintLine("-  or enter the command");
}

void PrintHelpScreen() {
  PrintLine("");
  PrintLine("");
  PrintLine("Help of Zandrel Snipwell");
  PrintLine("===================================");
  PrintLine("");
  PrintLine(
      "This program reads the beginning or the end of a (large) file and "
      "writes it on");
  PrintLine("the screen or to a file.");
  PrintLine("");
  PrintLine("Commands:");
  PrintLine("read first/last N Bytes/KB/MB of FILENAME");
  PrintLine("write first/last N Bytes/KB/MB of FILENAME to FILENAME");
  PrintLine("");
  PrintLine("e.g.");
  PrintLine("read last 1000 Bytes of C:\\test.mp3");
  PrintLine("write first 1.5 MB of C:\\largeFile.dat to C:\\Header.dat");
}

// Joins the arguments with single spaces; an argument that holds a space is
// put between double quotes, so that the tokenizer gives it back whole.
void JoinArguments(const std::vector<std::string>& arguments) {
  std::string& text = CommandState.CommandText;
  text.clear();
  for (const std::string& argument : arguments) {
    if (!text.empty()) text += ' ';
    if (HasSpace(argument)) {
      text += '"';
      text += argument;
      text += '"';
    } else {
      text += argument;
    }
  }
}

void GetCommandText(const std::vector<std::string>& arguments) {
  if (!arguments.empty()) {
    JoinArguments(arguments);
  } else {
    PrintPrompt();
    InputLine(&CommandState.CommandText);
  }
}

// The normal end of a run: the pending output is written, the part and the
// rest of the command are given back, and the process ends with exit code 0.
// The other fields of the record end with the process. A console failure
// ends the process from the line console instead, and the system takes back
// all that the record holds.
[[noreturn]] void EndNormally() {
  WritePendingOutput();
  ReleaseByteString(&CommandState.PartBuffer);
  CommandState.RestText = std::string();
  platform::EndProcess(0);
}

void RunStages() {
  ParseCommand();
  if (CommandState.CommandFailed || !ExtractPart()) return;
  if (CommandState.WriteToFile) {
    WritePartToFile();
  } else {
    PrintPartToScreen();
  }
}

}  // namespace

// The run starts from these three fields, all set here so that one place
// shows them; ByteCount and WriteToFile already hold these zero values in a
// fresh process.
void RunProgram(const std::vector<std::string>& arguments) {
  CommandState.ByteCount = 0;
  CommandState.WriteToFile = false;
  CommandState.FromBeginning = true;
  GetCommandText(arguments);
  // Both tests look at the whole text, neither trimmed nor lower-cased.
  if (platform::EqualIgnoringCase(CommandState.CommandText, "help")) {
    PrintHelpScreen();
    SkipLine();
    EndNormally();
  }
  if (CommandState.CommandText.empty()) EndNormally();
  RunStages();
  SkipLine();
  EndNormally();
}
