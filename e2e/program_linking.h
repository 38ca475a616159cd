// How the program under test is linked, read from its file: whether the
// system's dynamic loader starts it (and so could preload a library into
// it), or it starts by itself, statically linked. The tests of faults that
// preload a library into the program skip themselves for a static one.

#ifndef SNIPWELL_E2E_PROGRAM_LINKING_H_
#define SNIPWELL_E2E_PROGRAM_LINKING_H_

#include <string>

namespace e2e {

enum class Linking {
  // An ELF program that names a dynamic loader (a PT_INTERP header).
  kDynamic,
  // An ELF program without one, a static PIE included.
  kStatic,
  // Not an ELF program that can be read: a Windows program, a script, a
  // file too short or absent.
  kNotElf,
};

// How the program in this file is linked. Both ELF classes are read, in
// either byte order, so that the suite tells it also of a program of another
// processor.
Linking ProgramLinking(const std::string& path);

// The name of a kind of linking, as the build names it to the suite
// (SNIPWELL_E2E_LINKING): "dynamic", "static" or "none".
std::string LinkingName(Linking linking);

}  // namespace e2e

#endif  // SNIPWELL_E2E_PROGRAM_LINKING_H_
