// The pager treats the part as a plain run of bytes: control bytes become
// spaces, and the rest is cut into lines of 79 bytes whatever it holds. The
// answer "abort" before the first page or after any page stops the output.

#include "transfer/pager.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "command/byte_string.h"
#include "command/command_state.h"
#include "command/line_console.h"
#include "command/tokenizer.h"

namespace {

constexpr int kLinesPerPage = 24;
constexpr std::size_t kBytesPerLine = 79;

// Prints up to one page from the front of PartBuffer and drops what it shows.
void PrintPage() {
  ByteString& part = CommandState.PartBuffer;
  for (int line = 0; line < kLinesPerPage && part.Length > 0; ++line) {
    std::size_t length =
        part.Length < kBytesPerLine ? part.Length : kBytesPerLine;
    PrintLine(std::string_view(part.Data, length));
    DropFront(&part, length);
  }
}

}  // namespace

// The loop works on local copies of the pointer and the length (a store
// through a char pointer may alias anything, so the fields would be read anew
// for every byte) and stores every byte unconditionally: both let the
// compiler vectorise it, which matters for a part of hundreds of megabytes.
void BlankControlChars() {
  unsigned char* data =
      reinterpret_cast<unsigned char*>(CommandState.PartBuffer.Data);
  const std::size_t length = CommandState.PartBuffer.Length;
  for (std::size_t index = 0; index < length; ++index) {
    data[index] = data[index] < 32 ? ' ' : data[index];
  }
}

void PrintPartToScreen() {
  BlankControlChars();
  PrintLine("Printing those bytes to screen.");
  PrintLine("After each screen page, press ENTER to continue or");
  PrintLine("type ABORT to abort.");
  if (ReadAnswer() == "abort") {
    PrintLine("Printing on screen aborted even before it started.");
    return;
  }
  ByteString& part = CommandState.PartBuffer;
  // What is left to show, noted after each answer and before it is tested.
  std::int32_t remainder = CommandState.ByteCount;
  while (part.Length > 0) {
    PrintPage();
    std::string answer = ReadAnswer();
    remainder = static_cast<std::int32_t>(part.Length);
    if (answer == "abort") {
      ReleaseByteString(&part);
      PrintLine("Printing on screen aborted by user.");
    }
  }
  PrintLine(std::to_string(CommandState.ByteCount - remainder) +
            " Bytes printed.");
}
