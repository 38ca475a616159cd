// An unprivileged user that a test runs the program as, for the cases that
// the rights of files and folders decide, which root passes by: CI runs the
// suite as root. The user is a user ID that no account has and that holds
// the test process's ID, so that no two test processes share one, without
// groups; setpriv runs the program as that user.
//
// Wine runs no prefix that another user owns, so the Windows program gets a
// prefix of the user's own, made from the suite's (WINEPREFIX): its registry
// files copied, and its drive C: shared for reading. The wine server that the
// user's runs start keeps its folder in the user's home (TMPDIR); it is
// stopped, and the home removed, when the user goes away.

#ifndef SNIPWELL_E2E_UNPRIVILEGED_USER_H_
#define SNIPWELL_E2E_UNPRIVILEGED_USER_H_

#include <sys/types.h>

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

  // Makes the run one of the program as the user.
  void RunAs(RunOptions* options) const;

 private:
  std::string MakeWinePrefix();
  // The settings of a run as the user: its home and its folder for
  // temporary files, and its wine prefix.
  std::vector<std::string> Settings() const;
  // Runs the command as the user and tells whether it ended with code 0.
  bool RunsAsUser(const std::vector<std::string>& command) const;
  std::vector<std::string> SetprivWords() const;

  uid_t id_;
  std::string unavailable_;
  // The user's home, which holds its wine prefix.
  std::optional<ScratchDirectory> home_;
  std::string wine_prefix_;
};

}  // namespace e2e

#endif  // SNIPWELL_E2E_UNPRIVILEGED_USER_H_
