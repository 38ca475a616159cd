// Files on Windows. CreateFileA with share mode 0 gives the exclusion of
// file.h, and it lasts until the close: nothing takes it back. Positions are
// 64-bit, and a part (at most 2147483647 bytes) is read or written in a
// single request.
//
// A new output is marked for deletion on its own handle from its creation
// until every check before "Done." has passed: however the process ends
// before that, by Ctrl+C, Ctrl+Break, the closing of its console window or
// TerminateProcess, the system closes the handle and the file is gone. A
// console control handler would run on a thread of its own while the main
// thread writes through a handle that nobody else may open, so it leaves the
// file to the mark: it lets the system's default handler end the process,
// with the exit code 0xC000013A (STATUS_CONTROL_C_EXIT) of every console
// program that Ctrl+C ends.

#include <windows.h>

#include "platform/file.h"
#include "platform/file_name.h"
#include "platform/progress.h"

namespace platform {

namespace {

// A FileHandle holds the HANDLE's bits. kNoFile (-1) is INVALID_HANDLE_VALUE,
// the value that CreateFileA returns on failure, so a failed open never
// leaves a valid-looking handle behind.
HANDLE Handle(FileHandle file) {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): a handle kept as an integer.
  return reinterpret_cast<HANDLE>(file);
}

bool Open(const std::string& name, DWORD access, DWORD disposition,
          FileHandle* file) {
  if (!IsUsableFileName(name)) return false;
  HANDLE handle = CreateFileA(name.c_str(), access, 0, nullptr, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  *file = reinterpret_cast<FileHandle>(handle);
  return true;
}

// ReadFile and WriteFile count in 32 bits, so a larger count is split into
// requests of 2 GiB; a part always fits in one.
constexpr std::size_t kLargestTransfer = 0x80000000u;

// Moves up to `count` bytes with `request(offset, length, &done)`, a
// ReadFile or a WriteFile of `length` bytes at `offset` in the caller's
// buffer, and counts them in `moved`. It stops early at a request that moves
// less than it asked for, and fails at one that reports an error. No request
// is made for 0 bytes: a read of nothing has no buffer to read into, and a
// write of nothing may still touch the file's time stamps.
template <typename Request>
bool MoveInPieces(std::size_t count, std::size_t* moved, Request request) {
  *moved = 0;
  while (*moved < count) {
    std::size_t remaining = count - *moved;
    DWORD length = static_cast<DWORD>(
        remaining < kLargestTransfer ? remaining : kLargestTransfer);
    DWORD done = 0;
    if (!request(*moved, length, &done)) return false;
    *moved += done;
    if (done < length) break;
  }
  return true;
}

}  // namespace

// A named pipe, or under wine a Linux FIFO, opens like a file, and is refused
// as file.h asks. Its type is known only once the handle exists (the open has
// connected to the pipe then), but nothing has been read from it.
bool OpenExclusiveForReading(const std::string& name, FileHandle* file) {
  if (!Open(name, GENERIC_READ, OPEN_EXISTING, file)) return false;
  if (GetFileType(Handle(*file)) != FILE_TYPE_PIPE) return true;
  CloseHandle(Handle(*file));
  *file = kNoFile;
  return false;
}

// The output that CreateExclusiveForWriting made anew, until it is closed.
FileHandle CreatedFile = kNoFile;

namespace {

// The new output of CreateNewFile, until it is closed.
FileHandle MarkedFile = kNoFile;

// Sets or clears the mark that deletes the file when its handle is closed.
// The handle must have been opened with DELETE access.
bool MarkForDeletion(FileHandle file, bool deleted) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = deleted ? TRUE : FALSE;
  return SetFileInformationByHandle(Handle(file), FileDispositionInfo,
                                    &disposition, sizeof disposition) != 0;
}

// Held by the main thread from before a new output is created until it is
// marked for deletion, and waited for by the control handler: an end of the
// process in between would leave the file unmarked, whole or not.
SRWLOCK Creating = SRWLOCK_INIT;

// The console control handler while a new output is incomplete. It runs on
// a thread of its own, and touches nothing of the file: it erases the
// progress line, so that the console ends as that of a run without it, waits
// until the file is marked, then hands the event on (FALSE) to the next
// handler, the system's own, which ends the process.
BOOL WINAPI EndByControlEvent(DWORD) {
  EraseProgressFromSignal();
  AcquireSRWLockExclusive(&Creating);
  ReleaseSRWLockExclusive(&Creating);
  return FALSE;
}

// Creates the new output and marks it. A file that cannot be marked is
// removed again: without the mark it could be left incomplete.
bool CreateMarkedFile(const std::string& name, FileHandle* file) {
  if (!Open(name, GENERIC_WRITE | DELETE, CREATE_NEW, file)) return false;
  if (MarkForDeletion(*file, true)) return true;
  CloseHandle(Handle(*file));
  DeleteFileA(name.c_str());
  *file = kNoFile;
  return false;
}

}  // namespace

// CREATE_ALWAYS empties an existing file only once the open has succeeded,
// so that a refused file keeps its content, and tells by the error code
// ERROR_ALREADY_EXISTS, which a successful call sets, that the file was
// there. The output is never opened for reading, so a pipe that is only
// written to can take it. Opening a named pipe never waits: without a free
// instance it fails at once.
bool CreateExclusiveForWriting(const std::string& name, FileHandle* file) {
  if (!Open(name, GENERIC_WRITE, CREATE_ALWAYS, file)) return false;
  if (GetLastError() != ERROR_ALREADY_EXISTS) CreatedFile = *file;
  return true;
}

// True when the name is there but leads nowhere: a symbolic link whose file
// does not exist, which CREATE_NEW takes for an existing file. An open of
// whatever is there, a folder included (FILE_FLAG_BACKUP_SEMANTICS), finds
// no file.
bool LeadsNowhere(const std::string& name) {
  HANDLE found = CreateFileA(
      name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (found != INVALID_HANDLE_VALUE) {
    CloseHandle(found);
    return false;
  }
  return GetLastError() == ERROR_FILE_NOT_FOUND;
}

// CREATE_NEW fails on any name that exists, a link included. The handler is
// in place before the file exists, and holds a Ctrl+C back until it is
// marked. A link that leads nowhere, as wine shows a Linux one (Windows
// itself finds the link at the lookup, and asks), is created through as any
// output is, without the mark: the file it makes may be another program's.
bool CreateNewFile(const std::string& name, FileHandle* file) {
  if (!IsUsableFileName(name)) return false;
  SetConsoleCtrlHandler(EndByControlEvent, TRUE);
  AcquireSRWLockExclusive(&Creating);
  bool created = CreateMarkedFile(name, file);
  const DWORD error = GetLastError();
  ReleaseSRWLockExclusive(&Creating);
  if (created) {
    MarkedFile = *file;
    return true;
  }
  SetConsoleCtrlHandler(EndByControlEvent, FALSE);
  return error == ERROR_FILE_EXISTS && LeadsNowhere(name) &&
         Open(name, GENERIC_WRITE, CREATE_ALWAYS, file);
}

// The mark is cleared after the checks, complete or not: an incomplete file
// keeps what was stored, as a failed write leaves it. A file that cannot be
// cleared is deleted by the close.
bool KeepNewFile(const std::string& name, FileHandle file, bool complete) {
  bool stored = complete && ExclusionHeld(file) && FileHasName(name, file);
  bool kept = file != MarkedFile || MarkForDeletion(file, false);
  bool closed = CloseFile(file);
  return stored && kept && closed;
}

// Share mode 0 keeps every other program from renaming or removing the file
// while it is open, so its name still leads to it once it is closed. A file
// still marked for deletion is gone with the close.
void DiscardNewFile(const std::string& name, FileHandle file) {
  bool created = file == CreatedFile;
  CloseFile(file);
  if (created) DeleteFileA(name.c_str());
}

// Windows has no file without a name: an overwrite goes through memory.
bool CreateAsideFile(const std::string&, FileHandle*) { return false; }

bool FileLength(FileHandle file, std::int64_t* length) {
  LARGE_INTEGER size;
  if (GetFileType(Handle(file)) != FILE_TYPE_DISK ||
      GetFileSizeEx(Handle(file), &size) == 0) {
    return false;
  }
  *length = size.QuadPart;
  return true;
}

// The distance goes to SetFilePointer as its low half and a pointer to its
// high half. The new position's low half may be INVALID_SET_FILE_POINTER
// itself, so only the error code tells a refusal; it is cleared first, as a
// successful call need not clear it. A refusal (ERROR_NEGATIVE_SEEK before
// the start) changes nothing, as file.h requires.
bool MoveFilePointer(FileHandle file, std::int64_t distance, bool from_end) {
  LONG high = static_cast<LONG>(distance >> 32);
  LONG low = static_cast<LONG>(static_cast<DWORD>(distance & 0xFFFFFFFF));
  SetLastError(NO_ERROR);
  DWORD result = SetFilePointer(Handle(file), low, &high,
                                from_end ? FILE_END : FILE_BEGIN);
  return result != INVALID_SET_FILE_POINTER || GetLastError() == NO_ERROR;
}

// A read of a disk file that delivers less than it asked for has reached the
// end of the file.
bool ReadBytes(FileHandle file, char* data, std::size_t count,
               std::size_t* delivered) {
  return MoveInPieces(
      count, delivered, [&](std::size_t offset, DWORD length, DWORD* done) {
        return ReadFile(Handle(file), data + offset, length, done, nullptr) !=
               0;
      });
}

// A write that stores less than it was given (a full disk) ends the loop
// short of the count, and is a failure.
bool WriteBytes(FileHandle file, const char* data, std::size_t count,
                std::size_t* written) {
  return MoveInPieces(count, written,
                      [&](std::size_t offset, DWORD length, DWORD* done) {
                        return WriteFile(Handle(file), data + offset, length,
                                         done, nullptr) != 0;
                      }) &&
         *written == count;
}

// Share mode 0 cannot lapse while the handle is open.
bool ExclusionHeld(FileHandle) { return true; }

// Share mode 0 keeps every other program from opening the file for deletion,
// which a rename needs as well, so on Windows a disk file keeps its name and
// the name is not looked up again; where another system's programs can remove
// it anyway (under wine, Linux programs), its link count drops to 0. Devices
// and pipes have no link count, and a count that the system cannot tell is
// left to the share mode.
bool FileHasName(const std::string&, FileHandle file) {
  if (GetFileType(Handle(file)) != FILE_TYPE_DISK) return true;
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileInformationByHandle(Handle(file), &information) == 0) return true;
  return information.nNumberOfLinks > 0;
}

bool CloseFile(FileHandle file) {
  if (file == CreatedFile) CreatedFile = kNoFile;
  bool marked = file == MarkedFile;
  if (marked) MarkedFile = kNoFile;
  bool closed = CloseHandle(Handle(file)) != 0;
  if (marked) SetConsoleCtrlHandler(EndByControlEvent, FALSE);
  return closed;
}

}  // namespace platform
