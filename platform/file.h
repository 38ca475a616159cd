// Files opened without sharing where the system can: the source that a part
// is read from, and the output that it is written to. Linux keeps the other
// processes out by a write lease, Windows by share mode 0; a POSIX system
// without either (file_lease_plain.cc) opens every file shared, and then
// another program may read or change it meanwhile.

#ifndef SNIPWELL_PLATFORM_FILE_H_
#define SNIPWELL_PLATFORM_FILE_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// An open file of the platform (a descriptor or a handle), or kNoFile.
using FileHandle = std::intptr_t;
constexpr FileHandle kNoFile = -1;

// Opens an existing file for reading. Where the system can, no other process
// may have it open, and none can open it until it is closed; on Linux an
// open of another process that ends within a fifth of a second, as an
// on-access scanner's does, is waited for. A FIFO, a pipe or a socket is
// refused without being opened where the system allows it: its bytes belong
// to a stream that others share, and taking them would lose them for the
// others. False on any failure.
bool OpenExclusiveForReading(const std::string& name, FileHandle* file);

// Creates the file, or empties an existing one, for writing only, under the
// same exclusion. It never waits for long: a file that another process
// holds is refused within a fifth of a second on Linux and at once on
// Windows, and a FIFO that nobody reads at once. A block device is refused
// as well, before anything of it is changed: the part would cover only its
// first bytes. False on any failure;
// a file that existed keeps its content, and a file that this call created
// and then could not use is removed again.
bool CreateExclusiveForWriting(const std::string& name, FileHandle* file);

// A new output, which no file had at the lookup. Held as
// CreateExclusiveForWriting holds its file. Linux: an unnamed file of the
// name's folder (O_TMPFILE) where the file system has it and /proc is there;
// on POSIX otherwise, created under the name with O_EXCL, and removed when
// SIGINT, SIGTERM, SIGHUP or SIGQUIT ends the process before KeepNewFile;
// Windows: created with DELETE access and marked for deletion on the handle
// until KeepNewFile. A name that leads nowhere (a dangling symbolic link) is
// created through the link, as any output is, without the clean-up. False
// on any failure, nothing left under the name.
bool CreateNewFile(const std::string& name, FileHandle* file);

// Finishes the new output and closes it. With `complete` set: every check
// before "Done." (the exclusion still held, the name still leads to the file
// or, for an unnamed file, the name given by linkat and not taken
// meanwhile), then the name, then the close; true when the part stands under
// the name. With `complete` clear (a failed write or copy) or a failed
// check: false, and the file is left as a failed write leaves it: an unnamed
// file is gone, a named one keeps what was stored. The signals are blocked
// from the last check until the close.
bool KeepNewFile(const std::string& name, FileHandle file, bool complete);

// Closes an output that CreateNewFile or CreateExclusiveForWriting gave and
// that is not wanted after all, and removes it when that call created it and
// `name` still leads to it; an unnamed file is simply closed, which removes
// it. A file that existed before the call keeps its name, and so does a file
// that another process has put under the name since, or that a name leading
// nowhere was created through.
void DiscardNewFile(const std::string& name, FileHandle file);

// The aside file of an overwrite: an unnamed file (O_TMPFILE) in the folder
// of the file that the existing output `name` leads to (through symbolic
// links), on its file system, held as an output, open for reading and
// writing. False where none can be made (no O_TMPFILE, a network share, no
// /proc, Windows, plain POSIX); the caller then takes the route through
// memory. Closing it removes it.
bool CreateAsideFile(const std::string& name, FileHandle* file);

// The length of an open file that has one, a regular file or a disk, in
// `length`. False for a file without a length: a pipe, a terminal, a
// character device such as /dev/zero. The position does not move. A file of
// /proc has a length of 0 whatever it holds.
bool FileLength(FileHandle file, std::int64_t* length);

// Moves the position to `distance` bytes from the start, or from the end when
// `from_end` is set. False when the system refuses the move: before the start
// of the file, or on a file that has no positions (a pipe, a terminal, some
// files of /proc). A refused move leaves the position where it was.
bool MoveFilePointer(FileHandle file, std::int64_t distance, bool from_end);

// Reads `count` bytes, in as many requests as the system needs: each of its
// calls moves a bounded number of bytes, and may move fewer. `delivered`
// tells how many arrived; it is below `count` only at the end of the file or
// after an error (false).
bool ReadBytes(FileHandle file, char* data, std::size_t count,
               std::size_t* delivered);

// Writes `count` bytes, in as many requests as the system needs, as
// ReadBytes reads them. `written` tells how many were stored; it is below
// `count` only after an error (false).
bool WriteBytes(FileHandle file, const char* data, std::size_t count,
                std::size_t* written);

// True while the exclusion that the open took still holds: while no other
// process can have got into the file, even if one waits for it. False when
// the system has since taken it back (Linux: a lease whose break time can
// have passed), so that another process may have changed the file
// meanwhile. A file that was opened without exclusion of its own (a device,
// a file of a network share, every file where the system has no exclusion)
// gives true: it never had one to lose.
bool ExclusionHeld(FileHandle file);

// True while `name`, the name that the file was opened by, still leads to
// it. False when another process removed the name after the open, or moved
// the file or its folder away: what was written to it is then not found
// under the name. A name that reaches the file through symbolic links gives
// true. Devices and pipes give true while they have a name at all.
bool FileHasName(const std::string& name, FileHandle file);

// Closes the file. False when the system reports that data written to it may
// have been lost.
bool CloseFile(FileHandle file);

}  // namespace platform

#endif  // SNIPWELL_PLATFORM_FILE_H_
