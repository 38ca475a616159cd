// Helpers for the tests of the platform layer on the real system: a scratch
// folder of files that each test starts afresh, files, pipes and devices
// opened as another program would have them, the process's standard input
// and output pointed at them, and a way to tell that the tests run under
// wine, whose known differences from Windows the tests mark as such. Each
// system has its own implementation (scratch_posix.cc, scratch_win32.cc);
// what is built on the others alone is the same on every system
// (scratch.cc).
//
// A helper that cannot do its job fails the test that called it, unless
// telling a refusal is its job (OpenShared, OpensElsewhere, ReadWholeFile,
// ReadStream): a test on files that were never written would prove nothing.
// Names in the tests join folders with '/', which Windows takes as well as
// '\'.

#ifndef SNIPWELL_TEST_SCRATCH_H_
#define SNIPWELL_TEST_SCRATCH_H_

#include <cstddef>
#include <cstdint>
#include <string>

namespace scratch {

// A file, pipe or device that the test itself has open: a descriptor on
// POSIX, a HANDLE on Windows, kept as an integer.
using Stream = std::intptr_t;
constexpr Stream kNoStream = -1;

// Empties the scratch folder (creating it when needed) and returns its name,
// ending in the separator of the system. It lies in the current folder under
// a name that no other process holds, so that tests may run side by side.
std::string FreshFolder();

// Keeps the process alive when the system tells it, as the holder of a
// file's exclusion, that another program waits to open the file: Linux sends
// the holder of a lease SIGIO, whose default action ends the process, and
// the program readies the signals of a lease break from its start
// (StartConsoleProgram). The tests hold exclusions through the layer and
// break them as another program would, so their fixtures do the same in
// their set-up (scratch_lease_linux.cc). Windows tells nobody.
void IgnoreExclusionBreaks();

// Removes the scratch folder with everything in it.
void RemoveFolder();

// Creates an empty folder.
void MakeFolder(const std::string& name);

// Creates or replaces the file with exactly these bytes.
void WriteWholeFile(const std::string& name, const std::string& content);

// Writes the bytes at `position` of an existing file, which grows to hold
// them; the gap stays a hole where the file system allows it.
void WriteAt(const std::string& name, std::int64_t position,
             const std::string& content);

// Sets the last-write time of the file to noon (UTC) of the day.
void SetLastWriteTime(const std::string& name, int year, int month, int day);

// The name of the device that takes every byte and gives none: NUL or
// /dev/null.
std::string NullDevice();

enum class Access { kRead, kWrite, kReadWrite };

// Opens an existing file or device as another program would that shares it
// with everyone. It never waits: where the system would have it wait for the
// file (for the end of a lease), it is refused. kNoStream when refused.
Stream OpenShared(const std::string& name, Access access);

// True when another program could open the file for `access` now, as
// OpenShared does; the stream is closed again at once.
bool OpensElsewhere(const std::string& name, Access access);

// An anonymous pipe, from `reader` to `writer`.
void MakePipe(Stream* reader, Stream* writer);

// Writes all the bytes to the stream.
void WriteStream(Stream stream, const std::string& content);

// One read of at most `capacity` bytes; empty at the end or after an error.
std::string ReadStream(Stream stream, std::size_t capacity);

// Reads until `most` bytes have arrived (a read may bring a few more) or the
// stream has ended, and returns what arrived.
inline std::string ReadUpTo(Stream stream, std::size_t most) {
  std::string arrived;
  while (arrived.size() < most) {
    std::string piece = ReadStream(stream, 65536);
    if (piece.empty()) break;
    arrived += piece;
  }
  return arrived;
}

// All the bytes of the file: ReadUpTo without a limit. Empty when it cannot
// be read.
std::string ReadWholeFile(const std::string& name);

void CloseStream(Stream stream);

// Points the process's standard input, output or error at the stream, which
// stays the test's to close; kNoStream leaves it missing (a closed
// descriptor, or INVALID_HANDLE_VALUE). The first call keeps what they were
// before.
void UseAsInput(Stream stream);
void UseAsOutput(Stream stream);
void UseAsError(Stream stream);

// Gives standard input, output and error back what they were before the
// first UseAsInput, UseAsOutput or UseAsError. On POSIX, what the test
// framework prints while standard output is pointed elsewhere goes there, so a
// test that points it elsewhere checks its results once this has run.
void RestoreStandardStreams();

// Why files of the folder cannot be held without sharing (on Linux, a file
// system without leases; on a POSIX system without leases, always), or the
// empty text when they can. Each system has its own (scratch_lease_linux.cc,
// scratch_lease_plain.cc, scratch_win32.cc).
std::string NoExclusionReason(const std::string& folder);

// True when the process runs under wine rather than Windows.
bool RunsUnderWine();

}  // namespace scratch

#endif  // SNIPWELL_TEST_SCRATCH_H_
