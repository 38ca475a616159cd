// The tests that a name denotes an existing file.

#ifndef SNIPWELL_COMMAND_EXISTING_FILE_H_
#define SNIPWELL_COMMAND_EXISTING_FILE_H_

#include <string>

// The test for a source file: true when a search for the name finds an entry
// that is not a directory and whose last-write time can be expressed as a DOS
// date and time (1980 to 2107, in local time). The file is not opened; access
// rights play no part.
bool IsExistingFile(const std::string& name);

// The test for an output file: true when a search for the name finds an
// entry that is not a directory, whatever its last-write time. A file dated
// before 1980 or after 2107 is as real as any other, and replacing it without
// the question would lose it.
bool IsExistingOutputFile(const std::string& name);

#endif  // SNIPWELL_COMMAND_EXISTING_FILE_H_
