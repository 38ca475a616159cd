// The unprivileged user of the tests, its copies of the suite's files and its
// wine prefix.

#include "unprivileged_user.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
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

// The user IDs are 1000000 (above those of ordinary accounts) plus the
// process ID plus a multiple of 2^22, the most process IDs that Linux has
// (pid_max), taken at random: a process ID is held by one process at a time
// in its namespace, and the random part sets those of two namespaces apart.
// 1000 parts keep every ID below 2^32 - 1, which is no user's.
constexpr uid_t kFirstId = 1000000;
constexpr uid_t kProcessIds = uid_t{1} << 22;
constexpr uid_t kRandomParts = 1000;

// A user ID as above that no account has.
uid_t FreeUserId() {
  std::random_device random;
  const uid_t first = random() % kRandomParts;
  const uid_t own = kFirstId + static_cast<uid_t>(getpid());
  uid_t id = own + kProcessIds * first;
  for (uid_t tried = 1; tried < kRandomParts && getpwuid(id) != nullptr;
       ++tried) {
    id = own + kProcessIds * ((first + tried) % kRandomParts);
  }
  return id;
}

// A case of the user is one of a test suite whose name begins with
// "Unprivileged" (the suite's own, after the instances' name of a
// parameterized one): the build gives such cases the label unprivileged.
void CheckCaseName() {
  const ::testing::TestInfo* test =
      ::testing::UnitTest::GetInstance()->current_test_info();
  if (test == nullptr) return;
  std::string suite = test->test_suite_name();
  suite.erase(0, suite.rfind('/') + 1);
  if (suite.rfind("Unprivileged", 0) != 0) {
    ADD_FAILURE() << "a case that runs the program as an unprivileged user "
                     "belongs to a test suite whose name begins with "
                     "Unprivileged, which gives it the label unprivileged; "
                     "this one is of "
                  << test->test_suite_name();
  }
}

// The files of the suite that a run as the user reads: the program, the
// launcher, the preload libraries (SNIPWELL_E2E_<NAME>_LIBRARY), and what the
// prefix command names by a full path, alone or as the value of a setting
// (qemu's "-L /usr/s390x-linux-gnu", "-E LOCPATH=/b/locales").
std::vector<std::string> SuiteFiles() {
  std::vector<std::string> files = {
      ProgramPath(EnvironmentValue("SNIPWELL_PROGRAM"))};
  const std::string launcher = EnvironmentValue("SNIPWELL_LAUNCHER");
  if (!launcher.empty()) files.push_back(ProgramPath(launcher));
  const std::string head = "SNIPWELL_E2E_";
  const std::string tail = "_LIBRARY=";
  for (const std::string& setting : OwnEnvironment()) {
    const std::size_t name_end = setting.find('=') + 1;
    if (setting.rfind(head, 0) == 0 && name_end >= tail.size() &&
        setting.compare(name_end - tail.size(), tail.size(), tail) == 0) {
      files.push_back(setting.substr(name_end));
    }
  }
  for (const std::string& word : PrefixWords()) {
    const std::size_t equals = word.find('=');
    const std::string path =
        equals == std::string::npos ? word : word.substr(equals + 1);
    if (!path.empty() && path.front() == '/') files.push_back(path);
  }
  return files;
}

// Copies a file (what a symbolic link leads to) or a folder with everything
// in it, its symbolic links as they are. With `linked` the files of a folder
// become hard links to the originals instead, where both lie on one file
// system; elsewhere they are copied.
std::error_code Copy(const std::string& from, const std::string& to,
                     bool linked) {
  using std::filesystem::copy_options;
  std::error_code error;
  if (!std::filesystem::is_directory(from, error)) {
    std::filesystem::copy_file(from, to, error);
    return error;
  }
  const copy_options tree =
      copy_options::recursive | copy_options::copy_symlinks;
  if (linked) {
    std::filesystem::copy(from, to, tree | copy_options::create_hard_links,
                          error);
    if (!error) return error;
    std::filesystem::remove_all(to, error);
  }
  std::filesystem::copy(from, to, tree, error);
  return error;
}

}  // namespace

UnprivilegedUser::UnprivilegedUser() : id_(FreeUserId()) {
  CheckCaseName();
  if (geteuid() != 0) {
    unavailable_ =
        "needs root, to run the program as an unprivileged user; CI runs "
        "as root";
    return;
  }
  unavailable_ = MakeHome();
  if (unavailable_.empty()) unavailable_ = CopyUnreachableFiles();
  if (unavailable_.empty() && IsWindowsProgram()) {
    unavailable_ = MakeWinePrefix();
  }
  if (!unavailable_.empty()) ADD_FAILURE() << unavailable_;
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

bool UnprivilegedUser::OwnAll(const std::string& path) const {
  bool owned = Own(path);
  std::error_code error;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(path, error)) {
    owned = owned && Own(entry.path().string());
  }
  return owned && !error;
}

void UnprivilegedUser::RunAs(RunOptions* options) const {
  options->Wrapper = SetprivWords();
  std::vector<std::string> settings = Settings();
  options->Environment.insert(options->Environment.end(), settings.begin(),
                              settings.end());
  options->Copies.insert(copies_.begin(), copies_.end());
}

// The home lies in the folder of temporary files, as the working folders of
// the tests do.
std::string UnprivilegedUser::MakeHome() {
  home_.emplace();
  if (home_->Path().empty() || mkdir(home_->PathOf("tmp").c_str(), 0700) != 0 ||
      !Own(home_->Path()) || !Own(home_->PathOf("tmp"))) {
    return "cannot make the home of the unprivileged user";
  }
  if (!RunsAsUser({"true"})) {
    return "setpriv cannot run a program as the user ID " +
           std::to_string(id_) + " here";
  }
  if (!RunsAsUser({"test", "-w", home_->Path()})) {
    return "the unprivileged user cannot reach its home " + home_->Path() +
           ": the folder of temporary files is closed to other users";
  }
  return std::string();
}

// Each copy has a folder of its own, so that two files of one name do not
// meet, and keeps its name: wine tells a Windows program by it. A file that
// the suite's settings do not name is left to the run, which tells of it.
std::string UnprivilegedUser::CopyUnreachableFiles() {
  const std::vector<std::string> files = SuiteFiles();
  for (std::size_t index = 0; index < files.size(); ++index) {
    const std::string& file = files[index];
    if (file.empty() || copies_.count(file) != 0 || Reaches(file)) continue;
    const std::string folder = home_->PathOf("suite/" + std::to_string(index));
    // A folder may be named with a slash at its end.
    std::filesystem::path name = std::filesystem::path(file).filename();
    if (name.empty()) {
      name = std::filesystem::path(file).parent_path().filename();
    }
    const std::string copy = folder + "/" + name.string();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!error) error = Copy(file, copy, false);
    if (error || !OwnAll(home_->PathOf("suite"))) {
      return "cannot copy " + file + ", which the user cannot reach, " +
             "into its home: " + error.message();
    }
    copies_[file] = copy;
  }
  return std::string();
}

// Drive C: holds the system's files, more than a gigabyte, which the program
// only reads: it stays the suite's where the user can reach it. A copy of
// hard links stays root's, beside the prefix, which is given to the user.
// Drive Z: is the root of the Linux files, as in every prefix.
std::string UnprivilegedUser::MakeWinePrefix() {
  const std::string suite_prefix = EnvironmentValue("WINEPREFIX");
  if (suite_prefix.empty()) {
    return "WINEPREFIX names no wine prefix to make the user's prefix from";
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
  std::string drive = suite_prefix + "/drive_c";
  if (!Reaches(drive)) {
    const std::string copy = home_->PathOf("drive_c");
    if (Copy(drive, copy, true)) {
      return "cannot copy " + drive + ", which the user cannot reach, " +
             "into its home";
    }
    drive = copy;
  }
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
  if (!OwnAll(prefix)) return "cannot give the wine prefix to the user";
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

bool UnprivilegedUser::Reaches(const std::string& path) const {
  return RunsAsUser(
      {"sh", "-c", "test -r \"$1\" && { test ! -d \"$1\" || test -x \"$1\"; }",
       "sh", path});
}

std::vector<std::string> UnprivilegedUser::SetprivWords() const {
  const std::string id = std::to_string(id_);
  return {"setpriv", "--reuid=" + id, "--regid=" + id, "--clear-groups"};
}

}  // namespace e2e
