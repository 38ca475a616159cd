// How the program under test makes a new output, which the tests of outputs
// expect things of: unnamed until it is complete, so that nothing stands
// under its name before and a failed write leaves nothing there (the Linux
// program, where the folder's file system has unnamed files), or created
// under its name at once (the program of POSIX alone, the Windows program,
// and the Linux program elsewhere). The Linux program is made to take the
// second way through a preload library, so that both are tested wherever the
// first one is the program's own.

#ifndef SNIPWELL_E2E_NEW_OUTPUT_H_
#define SNIPWELL_E2E_NEW_OUTPUT_H_

#include <string>

#include "run_options.h"

namespace e2e {

// True when the program makes a new output in `folder` as an unnamed file,
// without the settings of CreateNewOutputsNamed.
bool MakesNewOutputsUnnamed(const std::string& folder);

// Makes the Linux program of the run create a new output under its name, as
// where the file system has no unnamed files: the preload library
// unnamed_file_fault, with its fault `fault` (eopnotsupp, eisdir, einval,
// enospc, noproc). A caller skips what needs it where WhyNoPreload() tells
// a reason.
void CreateNewOutputsNamed(RunOptions* options,
                           const std::string& fault = "eopnotsupp");

}  // namespace e2e

#endif  // SNIPWELL_E2E_NEW_OUTPUT_H_
