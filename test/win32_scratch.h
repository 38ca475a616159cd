// Helpers for the tests of the Windows platform layer: a scratch folder of
// files that each test starts afresh, and a way to tell that the tests run
// under wine, whose known differences from Windows the tests mark as such.

#ifndef SNIPWELL_TEST_WINDOWS_SCRATCH_H_
#define SNIPWELL_TEST_WINDOWS_SCRATCH_H_

#include <windows.h>

#include <string>

namespace scratch {

// Empties the scratch folder (creating it when needed) and returns its name,
// ending in a backslash. It lies in the current folder and belongs to this
// process, so that tests may run side by side.
std::string FreshFolder();

// Removes the scratch folder with everything in it.
void RemoveFolder();

// Creates or replaces the file with exactly these bytes.
void WriteWholeFile(const std::string& name, const std::string& content);

// All the bytes of the file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& name);

// Sets the last-write time of the file.
void SetLastWriteTime(const std::string& name, const SYSTEMTIME& time);

// A handle of another opener, with every kind of sharing granted, or
// INVALID_HANDLE_VALUE.
HANDLE OpenShared(const std::string& name, DWORD access);

// True when the process runs under wine rather than Windows.
bool RunsUnderWine();

}  // namespace scratch

#endif  // SNIPWELL_TEST_WINDOWS_SCRATCH_H_
