// The test that a name denotes an existing file.

#ifndef SNIPWELL_COMMAND_EXISTING_FILE_H_
#define SNIPWELL_COMMAND_EXISTING_FILE_H_

#include <string>

// True when a search for the name finds an entry that is not a directory and
// whose last-write time can be expressed as a DOS date and time (1980 to 2107,
// in local time). The file is not opened; access rights play no part.
bool IsExistingFile(const std::string& name);

#endif  // SNIPWELL_COMMAND_EXISTING_FILE_H_
