// The machine's lease break time, set under the lock of every run of the
// suites.

#include "test/lease_break_time.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace scratch {

namespace {

constexpr const char* kSetting = "/proc/sys/fs/lease-break-time";

// The whole content of a small file, or nothing when it cannot be read.
std::string ReadSmallFile(const std::string& name) {
  const int file = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return "";
  char text[64];
  const ssize_t length = read(file, text, sizeof text);
  close(file);
  return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : "";
}

// Writes the text in one write, as a setting of /proc must be written.
bool WriteSmallFile(const std::string& name, const std::string& text,
                    int flags) {
  const int file = open(name.c_str(), O_WRONLY | O_CLOEXEC | flags, 0600);
  if (file < 0) return false;
  const bool written = write(file, text.data(), text.size()) ==
                       static_cast<ssize_t>(text.size());
  return close(file) == 0 && written;
}

}  // namespace

LeaseBreakTime::LeaseBreakTime(int seconds) {
  if (geteuid() != 0) {
    failure_ = std::string("only root may set ") + kSetting;
    return;
  }
  // The lock and the saved value lie in the folder of temporary files, which
  // every run of the suites on the machine shares.
  const std::string base =
      (std::filesystem::temp_directory_path() / "snipwell-e2e-lease-break")
          .string();
  saved_file_ = base + ".saved";
  lock_ = open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_ < 0 || flock(lock_, LOCK_EX) != 0) {
    failure_ = "cannot lock " + base + ".lock";
    return;
  }
  const std::string left = ReadSmallFile(saved_file_);
  saved_ = left.empty() ? ReadSmallFile(kSetting) : left;
  if (saved_.empty() ||
      !WriteSmallFile(saved_file_, saved_, O_CREAT | O_TRUNC) ||
      !WriteSmallFile(kSetting, std::to_string(seconds) + "\n", 0)) {
    failure_ = std::string("cannot set ") + kSetting;
  }
}

LeaseBreakTime::~LeaseBreakTime() {
  if (!saved_.empty() && WriteSmallFile(kSetting, saved_, 0)) {
    unlink(saved_file_.c_str());
  }
  if (lock_ >= 0) close(lock_);
}

}  // namespace scratch
