// An unprivileged user that a test runs the program as, for the cases that
// the rights of files and folders decide, which root passes by: CI runs the
// suite as root. The user is a user ID that no account has, made of the test
// process's ID and a random part, so that no two test processes share one
// (not even two of separate process ID namespaces), without groups; setpriv
// runs the program as that user.
//
// The user has a home of its own, and in it a copy of each file of the suite
// that its runs read but that it cannot reach where the suite has it, as
// when the tree lies in a folder that only root may enter (root's home, a
// folder of mktemp -d): the program, the Windows launcher, the preload
// libraries, and the files and folders that the prefix command names by
// their full paths (qemu's root of the target's libraries, the i386 loader
// and its libraries, a folder of locales). A run as the user names the
// copies in place of the suite's files (RunOptions::Copies).
//
// Wine runs no prefix that another user owns, so the Windows program gets a
// prefix of the user's own, made from the suite's (WINEPREFIX): its registry
// files copied, and its drive C: shared for reading, or where the user
// cannot reach it, a copy in the home whose files are hard links to the
// suite's where both lie on one file system. The wine server that the
// user's runs start keeps its folder in the user's home (TMPDIR); it is
// stopped, and the home removed, when the user goes away.
//
// Without root there is no such user, and Unavailable() tells why: the case
// skips itself. As root a user that cannot be made fails the case as well,
// so that where CI runs no case of the user is skipped. A case that makes a
// user belongs to a test suite whose name begins with "Unprivileged", which
// gives it the CTest label unprivileged (cmake/test-suites.cmake), by which
// CI runs these cases once more from a tree in a folder of mode 0700; a case
// of another name fails.

#ifndef SNIPWELL_E2E_UNPRIVILEGED_USER_H_
#define SNIPWELL_E2E_UNPRIVILEGED_USER_H_

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "run_options.h"
#include "work_files.h"

namespace e2e {

class UnprivilegedUser {
 public:
  UnprivilegedUser();
  ~UnprivilegedUser();
  UnprivilegedUser(const UnprivilegedUser&) = delete;
  UnprivilegedUser& operator=(const UnprivilegedUser&) = delete;

  // Why the program cannot run as the user here; empty when it can.
  const std::string& Unavailable() const { return unavailable_; }

  // Gives the file or folder (a symbolic link itself) to the user.
  bool Own(const std::string& path) const;
  // Gives the folder and everything in it to the user.
  bool OwnAll(const std::string& path) const;

  // Makes the run one of the program as the user.
  void RunAs(RunOptions* options) const;

 private:
  // Each makes a part of the user, or tells why it cannot.
  std::string MakeHome();
  std::string CopyUnreachableFiles();
  std::string MakeWinePrefix();
  // The settings of a run as the user: its home and its folder for
  // temporary files, and its wine prefix.
  std::vector<std::string> Settings() const;
  // Runs the command as the user and tells whether it ended with code 0.
  bool RunsAsUser(const std::vector<std::string>& command) const;
  // Whether the user may read the file, or read and enter the folder.
  bool Reaches(const std::string& path) const;
  std::vector<std::string> SetprivWords() const;

  uid_t id_;
  std::string unavailable_;
  // The user's home, which holds its copies and its wine prefix.
  std::optional<ScratchDirectory> home_;
  // The copies of the suite's files, by the suite's paths.
  std::map<std::string, std::string> copies_;
  std::string wine_prefix_;
};

}  // namespace e2e

#endif  // SNIPWELL_E2E_UNPRIVILEGED_USER_H_
