// The moving of a part in pieces: copied by the system from one file into
// another, read into memory or written from there. Each piece is one request
// of the system, sized by how long the one before it took, so that no
// request runs for long: between two pieces the progress line is brought up
// to date and the exclusion of every file involved is looked at, so that the
// work stops soon after another process may have been let in.

#ifndef SNIPWELL_TRANSFER_PART_COPY_H_
#define SNIPWELL_TRANSFER_PART_COPY_H_

#include <cstddef>
#include <cstdint>

#include "platform/file.h"
#include "platform/file_copy.h"

// The size of the next piece, after one of `size` bytes that took `seconds`;
// see the table of the definition.
std::size_t NextPieceSize(std::size_t size, double seconds);

// Copies `count` bytes of `source` from `offset` on into the empty regular
// file `output`, from its start, and gives the output its length of `count`
// bytes at the end. Only the source's data is copied; what the source's file
// system reports as holes stays a hole in the output. kNotSupported only
// when nothing was copied at all; a copy that the system refuses after some
// of it was done has lost the source's side (kSourceFailed), so that no
// second copy is ever made over a first one. A lost exclusion of the source
// fails the source's side, one of the output the output's.
platform::CopyOutcome CopyPart(platform::FileHandle source, std::int64_t offset,
                               std::int64_t count, platform::FileHandle output);

// Reads `count` bytes from the file's position into `data`, as
// platform::ReadBytes does, in pieces. Also false when the file's exclusion
// was lost meanwhile.
bool ReadInPieces(platform::FileHandle file, char* data, std::size_t count,
                  std::size_t* delivered);

// Writes `count` bytes at the file's position, as platform::WriteBytes does,
// in pieces. Also false when the file's exclusion was lost meanwhile.
bool WriteInPieces(platform::FileHandle file, const char* data,
                   std::size_t count, std::size_t* written);

#endif  // SNIPWELL_TRANSFER_PART_COPY_H_
