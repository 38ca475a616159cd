// How the program under test makes a new output, which the tests of outputs
// expect things of: unnamed until it is complete, so that nothing stands
// under its name before and a failed write leaves nothing there (the Linux
// program, where the folder's file system has unnamed files), or created
// under its name at once (the program of POSIX alone, the Windows program,
// and the Linux program elsewhere). Where the Linux program makes unnamed
// files, an overwrite goes through an unnamed aside file too, and elsewhere
// through memory. The Linux program is made to take the second way through a
// preload library, so that both are tested wherever the first one is the
// program's own.

#ifndef SNIPWELL_E2E_NEW_OUTPUT_H_
#define SNIPWELL_E2E_NEW_OUTPUT_H_

#include <string>

#include "run_options.h"

namespace e2e {

// True when the program makes a new output in `folder` as an unnamed file,
// without the settings of TakeAwayUnnamedFiles.
bool MakesNewOutputsUnnamed(const std::string& folder);

// Takes unnamed files away from the Linux program of the run, as where the
// file system has none: it creates a new output under its name, and an
// overwrite goes through memory, with no aside file. The preload library
// unnamed_file_fault, with its fault `fault` (eopnotsupp, eisdir, einval,
// enospc, noproc). A caller skips what needs it where WhyNoPreload() tells
// a reason.
void TakeAwayUnnamedFiles(RunOptions* options,
                          const std::string& fault = "eopnotsupp");

}  // namespace e2e

#endif  // SNIPWELL_E2E_NEW_OUTPUT_H_
