// The one test that a file name passes before it goes to the system.

#ifndef SNIPWELL_PLATFORM_FILE_NAME_H_
#define SNIPWELL_PLATFORM_FILE_NAME_H_

#include <string>

namespace platform {

// True when the name can be handed to the system as it stands: it is not
// empty and holds no NUL byte. A NUL byte would cut the name short at the
// system's interface, so that it named another file.
bool IsUsableFileName(const std::string& name);

}  // namespace platform

#endif  // SNIPWELL_PLATFORM_FILE_NAME_H_
