// Files on Windows: CreateFileA with share mode 0, so that no other process
// may have the file open while we hold it, and none can open it until we
// close it. That exclusion lasts until the close: nothing takes it back.
// Positions are 64-bit; each transfer is a single request.

#include <windows.h>

#include "platform/file.h"
#include "platform/file_name.h"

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

// ReadFile and WriteFile count in 32 bits. A part is at most 2147483647
// bytes, so it always goes in one request; only a larger count is split.
constexpr std::size_t kLargestTransfer = 0x80000000u;

DWORD NextRequest(std::size_t remaining) {
  return static_cast<DWORD>(remaining < kLargestTransfer ? remaining
                                                         : kLargestTransfer);
}

}  // namespace

// A named pipe, or under wine a Linux FIFO, opens like a file. Its bytes
// belong to a stream that others share, so it is refused. Its type is known
// only once the handle exists (the open has connected to the pipe then), but
// nothing has been read from it.
bool OpenExclusiveForReading(const std::string& name, FileHandle* file) {
  if (!Open(name, GENERIC_READ, OPEN_EXISTING, file)) return false;
  if (GetFileType(Handle(*file)) != FILE_TYPE_PIPE) return true;
  CloseHandle(Handle(*file));
  *file = kNoFile;
  return false;
}

// CREATE_ALWAYS empties an existing file only once the open has succeeded,
// so a file that another process holds open keeps its content. The output is
// never opened for reading, so a pipe that is only written to can take it.
// Opening a named pipe never waits: without a free instance it fails at once.
bool CreateExclusiveForWriting(const std::string& name, FileHandle* file) {
  return Open(name, GENERIC_WRITE, CREATE_ALWAYS, file);
}

// The distance goes to SetFilePointer as its low half and a pointer to its
// high half. The new position's low half may be INVALID_SET_FILE_POINTER
// itself, so only the error code tells a refusal; it is cleared first, as a
// successful call need not clear it. A refused move, above all one before the
// start (ERROR_NEGATIVE_SEEK), leaves the position where it was.
bool MoveFilePointer(FileHandle file, std::int64_t distance, bool from_end) {
  LONG high = static_cast<LONG>(distance >> 32);
  LONG low = static_cast<LONG>(static_cast<DWORD>(distance & 0xFFFFFFFF));
  SetLastError(NO_ERROR);
  DWORD result = SetFilePointer(Handle(file), low, &high,
                                from_end ? FILE_END : FILE_BEGIN);
  return result != INVALID_SET_FILE_POINTER || GetLastError() == NO_ERROR;
}

// A read of a disk file that delivers less than it asked for has reached the
// end of the file. No request is made for 0 bytes: the part is then empty,
// and there is no buffer to read into.
bool ReadBytes(FileHandle file, char* data, std::size_t count,
               std::size_t* delivered) {
  *delivered = 0;
  while (*delivered < count) {
    DWORD request = NextRequest(count - *delivered);
    DWORD received = 0;
    if (ReadFile(Handle(file), data + *delivered, request, &received,
                 nullptr) == 0) {
      return false;
    }
    *delivered += received;
    if (received < request) break;
  }
  return true;
}

// A write that stores less than it was given (a full disk) is a failure. No
// request is made for 0 bytes: the file is already empty, and a write of
// nothing may still touch its time stamps.
bool WriteBytes(FileHandle file, const char* data, std::size_t count,
                std::size_t* written) {
  *written = 0;
  while (*written < count) {
    DWORD request = NextRequest(count - *written);
    DWORD stored = 0;
    if (WriteFile(Handle(file), data + *written, request, &stored, nullptr) ==
        0) {
      return false;
    }
    *written += stored;
    if (stored < request) return false;
  }
  return true;
}

// Share mode 0 cannot lapse while the handle is open.
bool ExclusionHeld(FileHandle) { return true; }

// Share mode 0 keeps every other program from opening the file for deletion,
// so on Windows a disk file keeps its name; where another system's programs
// can remove it anyway (under wine, Linux programs), its link count drops to
// 0. Devices and pipes have no link count, and a count that the system
// cannot tell is left to the share mode.
bool FileHasName(FileHandle file) {
  if (GetFileType(Handle(file)) != FILE_TYPE_DISK) return true;
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileInformationByHandle(Handle(file), &information) == 0) return true;
  return information.nNumberOfLinks > 0;
}

bool CloseFile(FileHandle file) { return CloseHandle(Handle(file)) != 0; }

}  // namespace platform
