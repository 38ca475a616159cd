// The one record of a run. Every stage of the program reads and writes the
// record's fields; the driver gives back what it holds when the run ends. The
// only other state that outlives a call is the line console's, its buffers and
// what it has learnt of the standard handles (command/line_console_state.h),
// the progress line's (transfer/progress_state.h), and in the platform layer
// what it keeps of the files that it holds: the record of the leases on Linux
// (platform/linux/file_lease.cc), the new output until it is kept
// (platform/file_posix.cc, file_win32.cc) and what the end signals remove
// (platform/signal_end_posix.cc); and what the progress line covers on the
// terminal (platform/progress_posix.cc, progress_win32.cc).

#ifndef SNIPWELL_COMMAND_COMMAND_STATE_H_
#define SNIPWELL_COMMAND_COMMAND_STATE_H_

#include <cstdint>
#include <string>

#include "command/byte_string.h"
#include "platform/file.h"

// The way that the part of a command takes to where it goes, chosen once the
// source is open (transfer/route.h).
enum class Route {
  // Read into PartBuffer and shown, or written from there: every "read", and
  // every "write" that the system cannot copy.
  kThroughMemory,
  // Copied by the system from the source into a new output.
  kCopyToNewFile,
  // Copied by the system into an aside file before the question, and from
  // there into the existing output after "yes".
  kCopyThroughAside,
};

struct CommandRecord {
  // The command as joined or typed; later each keyword or amount token that
  // the parser examines, and each answer line as typed.
  std::string CommandText;
  std::string SourceFileName;
  std::string OutputFileName;
  // What is left of the command for the tokenizer to take.
  std::string RestText;
  // The part that is copied.
  ByteString PartBuffer;
  // Every field starts with its zero value, as in a fresh process. The driver
  // then sets the three that a run starts from (command/driver.cc):
  // ByteCount and WriteToFile to the zero values they hold already, and
  // FromBeginning to true.
  bool WriteToFile = false;
  bool FromBeginning = false;
  bool CommandFailed = false;
  std::int32_t ByteCount = 0;
  // The amount as typed in the command, before the unit is applied.
  double Amount = 0;
  // The route of the part, and whether a file of OutputFileName was found
  // (or could not be ruled out) when the route was chosen: the output is
  // looked up once, and the question follows from that one lookup.
  Route PartRoute = Route::kThroughMemory;
  bool OutputExists = false;
  // Where the part begins in the source, while it is left there for the
  // system to copy into a new output: SourceStream is then still open.
  std::int64_t PartOffset = 0;
  platform::FileHandle SourceStream = platform::kNoFile;
  platform::FileHandle OutputStream = platform::kNoFile;
  // The aside file that holds the part of an overwrite from before the
  // question until it is copied into the output; closing it removes it.
  platform::FileHandle AsideStream = platform::kNoFile;
};

extern CommandRecord CommandState;

#endif  // SNIPWELL_COMMAND_COMMAND_STATE_H_
