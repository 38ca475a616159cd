// Files opened without sharing: the source that a part is read from, and the
// output that it is written to.

#ifndef SNIPWELL_PLATFORM_FILE_H_
#define SNIPWELL_PLATFORM_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// An open file of the platform (a descriptor or a handle), or kNoFile.
using FileHandle = std::intptr_t;
constexpr FileHandle kNoFile = -1;

// Opens an existing file for reading. No other process may have it open, and
// none can open it until it is closed. False on any failure.
bool OpenExclusiveForReading(const std::string& name, FileHandle* file);

// Creates the file, or empties an existing one, for reading and writing, under
// the same exclusion. False on any failure; a file that another process holds
// open keeps its content.
bool CreateExclusiveForWriting(const std::string& name, FileHandle* file);

// Moves the position to `distance` bytes from the start, or from the end when
// `from_end` is set. A move before the start is refused and leaves the
// position where it was.
void MoveFilePointer(FileHandle file, std::int64_t distance, bool from_end);

// One read request of `count` bytes. `delivered` tells how many arrived; it is
// below `count` only at the end of the file or after an error (false).
bool ReadBytes(FileHandle file, char* data, std::size_t count,
               std::size_t* delivered);

// One write request of `count` bytes. `written` tells how many were stored; it
// is below `count` only after an error (false).
bool WriteBytes(FileHandle file, const char* data, std::size_t count,
                std::size_t* written);

// Closes the file. False when the system reports that data written to it may
// have been lost.
bool CloseFile(FileHandle file);

}  // namespace platform

#endif  // SNIPWELL_PLATFORM_FILE_H_
