// The tests that a name denotes an existing file.

#ifndef SNIPWELL_COMMAND_EXISTING_FILE_H_
#define SNIPWELL_COMMAND_EXISTING_FILE_H_

#include <string>

// The test for a source file: true when a search for the name finds an entry
// that is not a directory and whose last-write time can be expressed as a DOS
// date and time (1980 to 2107, in local time). The file is not opened; access
// rights play no part, and a search that fails for want of the right to list
// the folder finds nothing. The name of a stream of a file (Windows:
// "a.txt:notes") is none, as the system's search finds no entry of its own
// for it; under wine, where such a name may be a Linux file of its own, it is
// refused all the same.
bool IsExistingFile(const std::string& name);

// The test for an output file: true unless a lookup proves that no file has
// the name. A directory is no file; whatever its last-write time, every other
// entry is one. A file dated before 1980 or after 2107 is as real as any
// other, and replacing it without the question would lose it. So is a stream
// of an existing file (Windows: "a.txt:notes", or "a.txt::$DATA", which is
// a.txt itself): whether or not the stream exists yet, the question is asked,
// and under wine also when the whole name is a Linux file of its own
// ("backup-10:00.log"). A search that fails proves nothing: in a folder that
// may be written but not listed the name is looked up by itself, and when that
// fails as well, the file may exist and the question is asked.
bool IsExistingOutputFile(const std::string& name);

#endif  // SNIPWELL_COMMAND_EXISTING_FILE_H_
