// The parser takes the tokens in the order of the grammar and checks each one
// as soon as it has it. Keywords are lower-cased (A to Z only) and compared
// exactly; the amount and the file names are kept as typed.
//
//   token        accepted                  message on failure
//   -----------  ------------------------  ---------------------------------
//   verb         read, write               Unknown command: ...
//   direction    first, last               Bad command: 2nd parameter ...
//   amount       a number                  "..." is a bad number. ...
//   unit         bytes, kb, mb             Bad unit: "..." is not ...
//                (count 0 to 2147483647)   Bad amount: the part has to ...
//   keyword      of                        Bad command. Enter HELP for help.
//   source       an existing file          Source File "..." does not exist.
//   keyword      to (write only)           Bad command. Enter HELP for help.
//   output       any name (write only)     No output file given! ...
//
// A missing token is the empty token and fails the check of its place. Words
// after the last token of the grammar are ignored.

#include "command/parser.h"

#include <cstdint>
#include <string>

#include "command/amount.h"
#include "command/command_state.h"
#include "command/existing_file.h"
#include "command/line_console.h"
#include "command/tokenizer.h"

namespace {

bool Fail(const std::string& line) {
  PrintLine(line);
  CommandState.CommandFailed = true;
  return false;
}

bool Fail(const std::string& first_line, const std::string& second_line) {
  PrintLine(first_line);
  return Fail(second_line);
}

// Takes a keyword token into CommandText, lower-cased.
const std::string& TakeKeyword() {
  CommandState.CommandText = LowerCaseLetters(NextToken());
  return CommandState.CommandText;
}

bool ParseVerb() {
  const std::string& verb = TakeKeyword();
  if (verb == "read" || verb == "write") {
    CommandState.WriteToFile = verb == "write";
    return true;
  }
  return Fail("Unknown command: " + verb + "  Enter HELP for help");
}

bool ParseDirection() {
  const std::string& direction = TakeKeyword();
  if (direction == "first" || direction == "last") {
    CommandState.FromBeginning = direction == "first";
    return true;
  }
  return Fail(
      "Bad command: 2nd parameter has to determine wheter to read from the "
      "beginning",
      "or the end of the file (type \"first\" or \"last\"). Enter HELP for "
      "help.");
}

bool ParseAmountToken() {
  CommandState.CommandText = NextToken();
  if (ParseAmount(CommandState.CommandText, &CommandState.Amount)) return true;
  return Fail("\"" + CommandState.CommandText +
                  "\" is a bad number. Use only numbers and points as "
                  "decimal point.",
              "Enter HELP for help.");
}

// A unit's size in bytes, or 0 for a token that is no unit.
std::int32_t BytesPerUnit(const std::string& unit) {
  if (unit == "bytes") return 1;
  if (unit == "kb") return 1000;
  if (unit == "mb") return 1000000;
  return 0;
}

// A count outside the range of a part would wrap in the 32-bit byte count and
// copy a wrong number of bytes, so it is refused here.
bool ParseUnit() {
  const std::string& unit = TakeKeyword();
  std::int32_t bytes_per_unit = BytesPerUnit(unit);
  if (bytes_per_unit == 0) {
    return Fail("Bad unit: \"" + unit +
                "\" is not a valid unit. Enter HELP for help.");
  }
  if (RoundByteCount(CommandState.Amount, bytes_per_unit,
                     &CommandState.ByteCount)) {
    return true;
  }
  return Fail(
      "Bad amount: the part has to be from 0 to 2147483647 Bytes. Enter HELP "
      "for help.");
}

bool ExpectKeyword(const char* keyword) {
  if (TakeKeyword() == keyword) return true;
  return Fail("Bad command. Enter HELP for help.");
}

bool ParseSource() {
  CommandState.SourceFileName = NextToken();
  if (IsExistingFile(CommandState.SourceFileName)) return true;
  return Fail("Source File \"" + CommandState.SourceFileName +
              "\" does not exist.");
}

bool ParseOutput() {
  CommandState.OutputFileName = NextToken();
  if (!CommandState.OutputFileName.empty()) return true;
  return Fail("No output file given! Enter HELP for help.");
}

}  // namespace

void ParseCommand() {
  CommandState.CommandFailed = false;
  CommandState.RestText = TrimToken(CommandState.CommandText, false);
  if (!ParseVerb() || !ParseDirection() || !ParseAmountToken() ||
      !ParseUnit() || !ExpectKeyword("of") || !ParseSource()) {
    return;
  }
  if (!CommandState.WriteToFile) return;
  if (ExpectKeyword("to")) ParseOutput();
}
