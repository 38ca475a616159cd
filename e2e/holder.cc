// The file holders of the end-to-end tests. The Windows holder tells on its
// standard output when it holds the file, and keeps it until its standard
// input ends.

#include "holder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "child_command.h"
#include "process.h"

namespace e2e {
namespace {

// How long the holder may take to open its file, and to end once told to.
constexpr std::chrono::seconds kHolderTimeLimit{30};

// The row of an access in kHoldAccesses, which has one for each.
const HoldAccessRow& RowOf(HoldAccess access) {
  return *std::find_if(
      std::begin(kHoldAccesses), std::end(kHoldAccesses),
      [&](const HoldAccessRow& row) { return row.Access == access; });
}

// Collects what the holder says until it tells that it holds the file, a
// byte at a time, so that the wait ends with the line that tells it. False
// when the holder ends or the deadline passes first.
bool AwaitHolding(int reader, Clock::time_point deadline, std::string* said) {
  while (said->find("holding\n") == std::string::npos) {
    PipeTake take = TakeFromPipe(reader, 1, deadline);
    if (take.Bytes.empty()) return false;
    said->append(take.Bytes);
  }
  return true;
}

}  // namespace

FileHolder::FileHolder(const std::string& path, HoldAccess access) {
  if (IsWindowsProgram()) {
    StartHolder(path, access);
  } else {
    HoldInThisProcess(path, access);
  }
}

FileHolder::~FileHolder() {
  if (descriptor_ >= 0) close(descriptor_);
  // The end of its input tells the holder to close the file and end.
  if (holder_input_ >= 0) close(holder_input_);
  int status = 0;
  if (holder_ > 0) ReapBy(holder_, Clock::now() + kHolderTimeLimit, &status);
}

void FileHolder::HoldInThisProcess(const std::string& path, HoldAccess access) {
  descriptor_ = open(path.c_str(), RowOf(access).OpenFlags | O_CLOEXEC);
  if (descriptor_ < 0) {
    failure_ = "cannot open " + path + ": " + std::strerror(errno);
  }
}

// The holder opens the file by its bare name in its own directory, so that
// the name does not depend on how the emulator maps Linux paths. It writes
// both its standard output and its standard error into one pipe.
void FileHolder::StartHolder(const std::string& path, HoldAccess access) {
  const std::string holder = EnvironmentValue("SNIPWELL_HOLDER");
  if (holder.empty()) {
    failure_ = "SNIPWELL_HOLDER does not name the holder";
    return;
  }
  const std::filesystem::path file = std::filesystem::absolute(path);
  int to_holder[2];
  int from_holder[2];
  if (pipe2(to_holder, O_CLOEXEC) != 0) {
    failure_ = "cannot make the holder's input pipe";
    return;
  }
  holder_input_ = to_holder[1];
  Descriptor holder_reads(to_holder[0]);
  if (pipe2(from_holder, O_CLOEXEC) != 0) {
    failure_ = "cannot make the holder's output pipe";
    return;
  }
  Descriptor reader(from_holder[0]);
  Descriptor holder_writes(from_holder[1]);
  ChildPlan plan;
  plan.Words = PrefixWords();
  plan.Words.push_back(ProgramPath(holder));
  plan.Words.emplace_back(RowOf(access).Word);
  plan.Words.push_back(file.filename().string());
  plan.Standard[0] = holder_reads.Get();
  plan.Standard[1] = holder_writes.Get();
  plan.Standard[2] = holder_writes.Get();
  plan.Directory = file.parent_path().string();
  plan.Environment = OwnEnvironment();
  holder_ = StartChild(plan, &failure_);
  holder_reads.Close();
  holder_writes.Close();
  std::string said;
  if (failure_.empty() &&
      !AwaitHolding(reader.Get(), Clock::now() + kHolderTimeLimit, &said)) {
    failure_ = "the holder does not hold " + path + ": " + said;
  }
}

}  // namespace e2e
