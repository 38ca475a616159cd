// The unprivileged user of the tests, and its wine prefix.

#include "unprivileged_user.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "child_command.h"
#include "process.h"

namespace e2e {

namespace {

// The files of a wine prefix beyond its drive C: that wine reads at its
// start: the registry, and the mark of the wine version that last set the
// prefix up, without which wine sets it up anew (half a minute).
const char* const kPrefixFiles[] = {"system.reg", "user.reg", "userdef.reg",
                                    ".update-timestamp"};

// Above the IDs of ordinary accounts, and unique among the processes that
// run at the same time; an ID that an account has after all is passed by.
uid_t FreeUserId() {
  uid_t id = 1000000 + static_cast<uid_t>(getpid());
  while (getpwuid(id) != nullptr) id += 4194304;  // beyond every process ID
  return id;
}

}  // namespace

UnprivilegedUser::UnprivilegedUser() : id_(FreeUserId()) {
  if (geteuid() != 0) {
    unavailable_ =
        "needs root, to run the program as an unprivileged user; CI runs "
        "as root";
    return;
  }
  home_.emplace();
  if (home_->Path().empty() || mkdir(home_->PathOf("tmp").c_str(), 0700) != 0 ||
      !Own(home_->Path()) || !Own(home_->PathOf("tmp"))) {
    unavailable_ = "cannot make the home of the unprivileged user";
    return;
  }
  if (!RunsAsUser({"true"})) {
    unavailable_ = "setpriv cannot run a program as the user ID " +
                   std::to_string(id_) + " here";
    return;
  }
  if (IsWindowsProgram()) unavailable_ = MakeWinePrefix();
}

// The server's folder lies in the user's home (TMPDIR), which goes with the
// user.
UnprivilegedUser::~UnprivilegedUser() {
  if (wine_prefix_.empty()) return;
  RunsAsUser({"wineserver", "-k"});
  RunsAsUser({"wineserver", "-w"});
}

bool UnprivilegedUser::Own(const std::string& path) const {
  return lchown(path.c_str(), id_, id_) == 0;
}

void UnprivilegedUser::RunAs(RunOptions* options) const {
  options->Wrapper = SetprivWords();
  std::vector<std::string> settings = Settings();
  options->Environment.insert(options->Environment.end(), settings.begin(),
                              settings.end());
}

// Drive C: stays the suite's: it holds the system's files, more than a
// gigabyte, which the program only reads. Drive Z: is the root of the
// Linux files, as in every prefix.
std::string UnprivilegedUser::MakeWinePrefix() {
  const std::string suite_prefix = EnvironmentValue("WINEPREFIX");
  if (suite_prefix.empty()) {
    return "WINEPREFIX names no wine prefix to make the user's prefix from";
  }
  const std::string drive = suite_prefix + "/drive_c";
  if (!RunsAsUser({"test", "-x", drive})) {
    return "the unprivileged user cannot reach " + drive;
  }
  // The wine server that the suite's runs share writes the registry of a
  // new prefix only after a while (every 30 seconds), not as the prefix is
  // set up: it is waited for.
  const bool saved = AwaitUntil(Clock::now() + std::chrono::seconds(45), [&] {
    for (const char* name : kPrefixFiles) {
      if (access((suite_prefix + "/" + name).c_str(), F_OK) != 0) {
        return false;
      }
    }
    return true;
  });
  if (!saved) return "the wine prefix " + suite_prefix + " has no registry";
  const std::string prefix = home_->PathOf("wineprefix");
  std::error_code error;
  std::filesystem::create_directories(prefix + "/dosdevices", error);
  for (const char* name : kPrefixFiles) {
    std::filesystem::copy_file(suite_prefix + "/" + name, prefix + "/" + name,
                               error);
    if (error) return "cannot copy " + suite_prefix + "/" + name;
  }
  if (symlink(drive.c_str(), (prefix + "/dosdevices/c:").c_str()) != 0 ||
      symlink("/", (prefix + "/dosdevices/z:").c_str()) != 0) {
    return "cannot make the drives of the user's wine prefix";
  }
  bool owned = Own(prefix);
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(prefix, error)) {
    owned = owned && Own(entry.path().string());
  }
  if (error || !owned) return "cannot give the wine prefix to the user";
  wine_prefix_ = prefix;
  // A server that ends with its last program may be going away just as the
  // next run connects to it; one that runs on serves every run of the user.
  if (!RunsAsUser({"wineserver", "-p"})) {
    return "cannot start a wine server for the user";
  }
  return std::string();
}

std::vector<std::string> UnprivilegedUser::Settings() const {
  std::vector<std::string> settings = {"HOME=" + home_->Path(),
                                       "TMPDIR=" + home_->PathOf("tmp")};
  if (!wine_prefix_.empty()) settings.push_back("WINEPREFIX=" + wine_prefix_);
  return settings;
}

bool UnprivilegedUser::RunsAsUser(
    const std::vector<std::string>& command) const {
  ChildPlan plan;
  plan.Words = SetprivWords();
  plan.Words.insert(plan.Words.end(), command.begin(), command.end());
  const std::vector<std::string> settings = Settings();
  for (const std::string& own : OwnEnvironment()) {
    bool replaced = false;
    for (const std::string& setting : settings) {
      const std::size_t name = setting.find('=') + 1;
      replaced = replaced || own.compare(0, name, setting, 0, name) == 0;
    }
    if (!replaced) plan.Environment.push_back(own);
  }
  plan.Environment.insert(plan.Environment.end(), settings.begin(),
                          settings.end());
  Descriptor null(open("/dev/null", O_RDWR | O_CLOEXEC));
  for (int& standard : plan.Standard) standard = null.Get();
  std::string failure;
  pid_t child = StartChild(plan, &failure);
  if (child < 0) return false;
  int status = 0;
  return ReapBy(child, Clock::now() + std::chrono::seconds(30), &status) &&
         failure.empty() && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> UnprivilegedUser::SetprivWords() const {
  const std::string id = std::to_string(id_);
  return {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"};
}

}  // namespace e2e
