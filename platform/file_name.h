// The one test that a file name passes before it goes to the system, and the
// rule by which a Windows name names a stream of a file.

#ifndef SNIPWELL_PLATFORM_FILE_NAME_H_
#define SNIPWELL_PLATFORM_FILE_NAME_H_

#include <cstddef>
#include <string>

namespace platform {

// True when the name can be handed to the system as it stands: it is not
// empty and holds no NUL byte. A NUL byte would cut the name short at the
// system's interface, so that it named another file.
bool IsUsableFileName(const std::string& name);

// Where the stream suffix of a name on NTFS begins: the first colon of the
// name's last part, unless it is the colon of a drive letter. On NTFS
// "name:notes" is the stream "notes" of the file "name", "name::$DATA" the
// file itself. std::string::npos when the name has no such colon. Only the
// Windows platform layer applies the rule; elsewhere a colon is an ordinary
// character of a name.
//
//   Name              Suffix begins at
//   a.txt:notes       5
//   a.txt::$DATA      5
//   dir\a.txt:notes   9, the colon after the last '\' or '/'
//   C:a.txt:notes     7, after the drive C:
//   \\?\C:\a:b        8, after the drive \\?\C: (or \\.\C:)
//   C:\a.txt, a:b     npos: the colon is a drive's
//   dir:x\a.txt       npos: the colon is in the name of a folder
std::size_t StreamSuffixStart(const std::string& name);

}  // namespace platform

#endif  // SNIPWELL_PLATFORM_FILE_NAME_H_
