// The route of a part, chosen once from what the source and the output are.

#include "transfer/route.h"

#include <cstdint>

#include "command/command_state.h"
#include "command/existing_file.h"
#include "platform/file.h"
#include "platform/file_copy.h"

// A copy by the system takes no memory for the part, and on a file system
// that shares blocks no time either; so it is taken wherever the system can
// copy and the source is known to hold the part:
//
//   verb   system  source holds  output   room for   route
//          copies  the part      exists   aside
//   -----  ------  ------------  -------  ---------  ------------------------
//   read   any     any           -        -          memory, for the pager
//   write  no      any           any      -          memory
//   write  yes     no            any      -          memory: a source too
//                                                    short fails there, before
//                                                    anything of the output
//   write  yes     yes           no       -          copy to a new file
//   write  yes     yes           yes      no         memory
//   write  yes     yes           yes      yes        copy through an aside
//                                                    file
//
// An output that is the source itself, by the same name, a hard link, a
// symbolic link or a bind mount, takes its row as any other existing output
// does: its part is in the aside file, or in memory, before the output is
// emptied. Where the aside file cannot be made after all, or stops taking the
// part (a full disk), the part goes through memory (transfer/extract.cc).
Route ChooseRoute(const RouteFacts& facts) {
  if (!facts.WriteToFile || !facts.SystemCopies || !facts.SourceHoldsPart) {
    return Route::kThroughMemory;
  }
  if (!facts.OutputExists) return Route::kCopyToNewFile;
  return facts.RoomForAside ? Route::kCopyThroughAside : Route::kThroughMemory;
}

namespace {

// The margin is a sixteenth of what the copy needs and 1 MiB more.
constexpr std::int64_t kRoomMargin = std::int64_t{1} << 20;

// The room for the aside file of an overwrite, on the file system of the
// existing output, as the output's name leads to it.
bool OutputHasRoomForAside() {
  platform::OutputSpace space;
  return platform::LookAtOutput(CommandState.OutputFileName, &space) &&
         space.IsRegular &&
         HasRoomForAside(CommandState.ByteCount, space.Length, space.Room);
}

}  // namespace

bool HasRoomForAside(std::int64_t part, std::int64_t length,
                     std::int64_t room) {
  std::int64_t growth = part > length ? part - length : 0;
  std::int64_t needed = part + growth;
  return room - kRoomMargin - needed / 16 >= needed;
}

void SettleRoute() {
  RouteFacts facts;
  facts.WriteToFile = CommandState.WriteToFile;
  facts.SystemCopies = platform::CopiesWithinSystem();
  std::int64_t length = 0;
  facts.SourceHoldsPart =
      platform::FileLength(CommandState.SourceStream, &length) &&
      length >= CommandState.ByteCount;
  if (facts.WriteToFile) {
    facts.OutputExists = IsExistingOutputFile(CommandState.OutputFileName);
    facts.RoomForAside = facts.OutputExists && OutputHasRoomForAside();
  }
  CommandState.OutputExists = facts.OutputExists;
  CommandState.PartRoute = ChooseRoute(facts);
  CommandState.PartOffset =
      CommandState.FromBeginning ? 0 : length - CommandState.ByteCount;
}
