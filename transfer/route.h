// The choice of the way that the part of a command takes to where it goes
// (Route, command/command_state.h): through the program's memory, or copied
// by the system into a new output or, for an overwrite, into an aside file
// first. It is made once, when the source is open, and the stages that
// follow read it from CommandState.

#ifndef SNIPWELL_TRANSFER_ROUTE_H_
#define SNIPWELL_TRANSFER_ROUTE_H_

#include <cstdint>

#include "command/command_state.h"

// What the route is chosen by.
struct RouteFacts {
  bool WriteToFile = false;
  // The system copies between files (platform/file_copy.h).
  bool SystemCopies = false;
  // The source has a length, and the part lies within it.
  bool SourceHoldsPart = false;
  // A file of the output's name was found, or could not be ruled out.
  bool OutputExists = false;
  // The existing output is a regular file, and its file system has room for
  // an aside file of the part and then for the part over the output.
  bool RoomForAside = false;
};

// The route by the facts; see the table of the definition.
Route ChooseRoute(const RouteFacts& facts);

// Whether a file system with `room` bytes free takes an aside file of `part`
// bytes and then the part over an output of `length` bytes, with a margin
// for the file system's own blocks and for other programs' writes.
bool HasRoomForAside(std::int64_t part, std::int64_t length, std::int64_t room);

// Chooses the route of the command whose source is open in SourceStream, and
// records it in CommandState: PartRoute, OutputExists (for "write") and
// PartOffset, where the part begins in the source.
void SettleRoute();

#endif  // SNIPWELL_TRANSFER_ROUTE_H_
