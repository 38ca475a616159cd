// End-to-end tests of the program under limits on its memory: an address
// space of 200 MB, and a memory cgroup (a container, a service with
// MemoryMax=). A part that does not fit must be the read error, with any old
// output untouched, never a kill by the kernel; a part that fits is read and
// written. One table of large parts runs under both kinds of limit. The cases
// that only a cgroup shows follow: page cache that the kernel reclaims,
// memory of another process that it cannot, and a mount table of megabytes
// in which the cgroup must still be found. A line without end fills the
// address space. A case that needs what the machine does not give (root, a
// writable memory cgroup, a mount namespace of its own) is skipped with the
// reason.

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_test.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;

using e2e::operator<<;

constexpr std::uint64_t kMegabyte = 1000000;

// The limit of both kinds.
constexpr std::uint64_t kLimit = 200 * kMegabyte;

const char kCommitUnderWine[] =
    "wine commits memory in overcommitted mappings of Linux, which the "
    "cgroup does not refuse; Windows counts a commit against its limits";
const char kNoAddressSpace[] =
    "the program cannot start in 200 MB of address space (a sanitizer build, "
    "wine and qemu-user reserve far more; qemu's code buffer alone takes "
    "128 MiB)";
const char kNoCgroup[] = "no memory cgroup can be made below the test's own";

// ---------------------------------------------------------------------------
// Memory cgroups of the tests' own.

// The text of a file, or "" when it cannot be read.
std::string FileText(const std::string& path) {
  return ReadFileBytes(path).value_or("");
}

// The fields of a line, separated by `separator`.
std::vector<std::string> Fields(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::istringstream stream(line);
  for (std::string field; std::getline(stream, field, separator);) {
    fields.push_back(field);
  }
  return fields;
}

// Where the test process's memory cgroup lies, of the unified hierarchy
// (`unified`) or of version 1's memory controller; "" when it has none.
// Mounts with a root of their own (a container's) are left out.
std::string OwnCgroupDirectory(bool unified) {
  std::string path;
  std::istringstream cgroups(FileText("/proc/self/cgroup"));
  for (std::string line; std::getline(cgroups, line);) {
    std::vector<std::string> fields = Fields(line, ':');
    if (fields.size() < 3) continue;
    bool memory =
        unified ? fields[0] == "0" && fields[1].empty()
                : ("," + fields[1] + ",").find(",memory,") != std::string::npos;
    if (memory) path = fields[2];
  }
  std::istringstream mounts(FileText("/proc/self/mountinfo"));
  for (std::string line; !path.empty() && std::getline(mounts, line);) {
    std::vector<std::string> fields = Fields(line, ' ');
    std::size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (dash + 3 >= fields.size() || fields[3] != "/") continue;
    bool memory = unified
                      ? fields[dash + 1] == "cgroup2"
                      : fields[dash + 1] == "cgroup" &&
                            ("," + fields[dash + 3] + ",").find(",memory,") !=
                                std::string::npos;
    if (memory) return fields[4] + (path == "/" ? "" : path);
  }
  return "";
}

// A memory cgroup of its own below the test process's, with a limit of
// `limit` bytes and no swap, removed again when the object goes away. The
// program moves into it before it starts (RunOptions::CgroupProcs).
class MemoryCgroup {
 public:
  explicit MemoryCgroup(std::uint64_t limit) {
    const std::string name =
        "snipwell-e2e-" + std::to_string(getpid()) + "-" +
        std::to_string(Clock::now().time_since_epoch().count());
    for (bool unified : {true, false}) {
      std::string parent = OwnCgroupDirectory(unified);
      if (parent.empty()) continue;
      directory_ = parent.append("/").append(name);
      if (mkdir(directory_.c_str(), 0755) == 0 && Limit(unified, limit)) {
        return;
      }
      rmdir(directory_.c_str());
      directory_.clear();
    }
  }
  ~MemoryCgroup() {
    if (directory_.empty()) return;
    // The last process has left; the kernel may need a moment to let go.
    for (int attempt = 0; attempt < 100; ++attempt) {
      if (rmdir(directory_.c_str()) == 0 || errno == ENOENT) return;
      std::this_thread::sleep_for(milliseconds(20));
    }
  }
  MemoryCgroup(const MemoryCgroup&) = delete;
  MemoryCgroup& operator=(const MemoryCgroup&) = delete;

  // The cgroup.procs file; "" when no memory cgroup could be made.
  std::string Procs() const {
    return directory_.empty() ? "" : directory_ + "/cgroup.procs";
  }

 private:
  // The limit file exists only where the memory controller is enabled. The
  // swap limit files exist only where swap is counted.
  bool Limit(bool unified, std::uint64_t limit) {
    const std::string bytes = std::to_string(limit);
    if (unified) {
      if (!WriteFileBytes(directory_ + "/memory.max", bytes)) return false;
      WriteFileBytes(directory_ + "/memory.swap.max", "0");
      return true;
    }
    if (!WriteFileBytes(directory_ + "/memory.limit_in_bytes", bytes)) {
      return false;
    }
    WriteFileBytes(directory_ + "/memory.memsw.limit_in_bytes", bytes);
    return true;
  }

  std::string directory_;
};

// Another process in the cgroup that holds `size` bytes of anonymous memory,
// every page touched, until the object goes away. Failure() is empty once
// it holds them.
class MemoryHolder {
 public:
  MemoryHolder(const std::string& procs, std::size_t size) {
    int to_holder[2];
    int from_holder[2];
    if (pipe2(to_holder, O_CLOEXEC) != 0) {
      failure_ = std::strerror(errno);
      return;
    }
    if (pipe2(from_holder, O_CLOEXEC) != 0) {
      failure_ = std::strerror(errno);
      close(to_holder[0]);
      close(to_holder[1]);
      return;
    }
    holder_ = fork();
    if (holder_ == 0) {
      // The test's ends, which the holder must not keep open.
      close(to_holder[1]);
      close(from_holder[0]);
      Hold(size, to_holder[0], from_holder[1]);
    }
    close(to_holder[0]);
    close(from_holder[1]);
    to_holder_ = to_holder[1];
    char byte = 1;
    if (holder_ < 0 || !WriteFileBytes(procs, std::to_string(holder_)) ||
        write(to_holder_, &byte, 1) != 1 ||
        read(from_holder[0], &byte, 1) != 1) {
      failure_ = "the holder could not take its memory in the cgroup";
    }
    close(from_holder[0]);
  }
  ~MemoryHolder() {
    if (to_holder_ >= 0) close(to_holder_);
    int status = 0;
    if (holder_ > 0) waitpid(holder_, &status, 0);
  }
  MemoryHolder(const MemoryHolder&) = delete;
  MemoryHolder& operator=(const MemoryHolder&) = delete;

  const std::string& Failure() const { return failure_; }

 private:
  // The holder waits for a byte that says it is in the cgroup, takes the
  // memory, reports that it holds it with a byte of its own and keeps it
  // until the test closes its pipe. It makes system calls only, as a child
  // of a process that may have had threads.
  [[noreturn]] static void Hold(std::size_t size, int input, int output) {
    char byte = 0;
    if (read(input, &byte, 1) != 1) _exit(1);
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) _exit(1);
    std::memset(memory, 1, size);
    if (write(output, &byte, 1) != 1) _exit(1);
    while (read(input, &byte, 1) > 0) {
    }
    _exit(0);
  }

  pid_t holder_ = -1;
  int to_holder_ = -1;
  std::string failure_;
};

// ---------------------------------------------------------------------------
// The fixture: a.txt, old.txt and sparse.bin, a sparse file of 500 MB that
// begins with a few bytes of text.

class MemoryTest : public WorkingFileTest {
 protected:
  void SetUp() override {
    WorkingFileTest::SetUp();
    MakeSparseFile("sparse.bin", SparseStart(), 500 * kMegabyte);
  }

  static std::vector<ResourceLimit> AddressSpace() {
    return {{RLIMIT_AS, kLimit}};
  }

  // Whether the program starts at all in the address space.
  bool StartsInAddressSpace() {
    RunOptions help;
    help.Arguments = {"help"};
    help.Limits = AddressSpace();
    return EndedNormally(Run(help));
  }

  // What a part written to /dev/null prints, after the answer "yes" to the
  // question that any existing output gets. /dev/null takes a part without
  // adding page cache of its own.
  static Lines WrittenToNull() {
    return Joined(OverwriteQuestion("/dev/null"), Done());
  }

  // A run of the command with these answers in the cgroup.
  RunResult RunInCgroup(const std::string& command, const std::string& answers,
                        const MemoryCgroup& cgroup) {
    RunOptions options;
    options.Arguments = Words(command);
    options.Input = answers;
    options.CgroupProcs = cgroup.Procs();
    options.TimeLimit = milliseconds(60000);
    return Run(options);
  }

  // Runs the command in the cgroup and checks what it printed and what
  // `file` holds afterwards (nothing: it is not made).
  void ExpectRun(const MemoryCgroup& cgroup, const std::string& command,
                 const std::string& answers, const Lines& expected,
                 const char* file, const std::optional<std::string>& content) {
    RunResult result = RunInCgroup(command, answers, cgroup);
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output, Printed(expected));
    std::optional<std::string> written = FileContent(file);
    ASSERT_EQ(written.has_value(), content.has_value());
    if (written) {
      EXPECT_TRUE(SameBytes(*written, *content));
    }
  }
};

// ---------------------------------------------------------------------------
// Large parts under either kind of limit.

enum class LimitKind { kAddressSpace, kCgroup };

struct Limit {
  const char* Name;
  LimitKind Kind;
};

class LargePartTest : public MemoryTest,
                      public ::testing::WithParamInterface<Limit> {};

// A part that does not fit is the read error wherever it is read into
// memory. A part for a new output is not, on Linux: the kernel copies it from
// the source to the output, and the program takes no memory for it. The
// Windows program reads every part.
TEST_P(LargePartTest, APartThatDoesNotFitIsTheReadErrorUnlessCopiedToANewFile) {
  const bool copied = !IsWindowsProgram();
  const Lines new_output = copied ? Done() : ReadFailure();
  const std::optional<std::string> new_content =
      copied ? std::optional<std::string>(SparsePart(500 * kMegabyte))
             : std::nullopt;
  struct LargePartCase {
    const char* Name;
    std::string Command;
    Lines Expected;
    // The file that the command names, and what it holds afterwards;
    // nothing when it is not made.
    const char* File;
    std::optional<std::string> Content;
  };
  const LargePartCase cases[] = {
      {"ReadFirst", "read first 500 MB of sparse.bin", ReadFailure(), "out.bin",
       std::nullopt},
      {"WriteFirst", "write first 500 MB of sparse.bin to out.bin", new_output,
       "out.bin", new_content},
      {"WriteLast", "write last 500 MB of sparse.bin to out.bin", new_output,
       "out.bin", new_content},
      // An existing output may be the source itself, so its part is read
      // before the output is looked at: no question, and the old output
      // stays as it was.
      {"WriteOverOldOutput", "write first 500 MB of sparse.bin to old.txt",
       ReadFailure(), "old.txt", OldText()},
      // A part that fits is read and written under the same limit.
      {"WriteFittingPart", "write first 50 MB of sparse.bin to old.txt",
       Joined(OverwriteQuestion("old.txt"), Done()), "old.txt",
       SparsePart(50 * kMegabyte)}};
  const LimitKind kind = GetParam().Kind;
  if (kind == LimitKind::kAddressSpace && !StartsInAddressSpace()) {
    GTEST_SKIP() << kNoAddressSpace;
  }
  if (kind == LimitKind::kCgroup && IsWindowsProgram()) {
    GTEST_SKIP() << kCommitUnderWine;
  }
  for (const LargePartCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    RunOptions options;
    options.Arguments = Words(test_case.Command);
    options.Input = "yes\n";
    std::optional<MemoryCgroup> cgroup;
    if (kind == LimitKind::kAddressSpace) {
      options.Limits = AddressSpace();
    } else {
      cgroup.emplace(kLimit);
      if (cgroup->Procs().empty()) GTEST_SKIP() << kNoCgroup;
      options.CgroupProcs = cgroup->Procs();
      options.TimeLimit = milliseconds(60000);
    }
    RunResult result = Run(options);
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output, Printed(test_case.Expected));
    std::optional<std::string> content = FileContent(test_case.File);
    ASSERT_EQ(content.has_value(), test_case.Content.has_value());
    if (content) {
      EXPECT_TRUE(SameBytes(*content, *test_case.Content));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothLimits, LargePartTest,
                         ::testing::Values(Limit{"AddressSpace",
                                                 LimitKind::kAddressSpace},
                                           Limit{"Cgroup", LimitKind::kCgroup}),
                         CaseName());

// ---------------------------------------------------------------------------
// A line without end (standard input is /dev/zero) fills all the address
// space that the program may have. In a cgroup the kernel hands out such
// memory without a word and takes it back by killing, so only the address
// space shows that the program ends as a console failure.

TEST_F(MemoryTest, EndlessLineEndsAsConsoleFailure) {
  if (!StartsInAddressSpace()) GTEST_SKIP() << kNoAddressSpace;
  for (const ConsoleFailureCase& test_case : WaitingAtEveryQuestion()) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    RunOptions options;
    options.Arguments = test_case.Arguments;
    options.InputKind = InputKind::kPath;
    options.InputPath = "/dev/zero";
    options.Limits = AddressSpace();
    RunResult result = Run(options);
    EXPECT_TRUE(EndedWithCode(result, 1));
    EXPECT_EQ(result.ErrorOutput, "");
    EXPECT_EQ(result.Output,
              test_case.OutputBeforeFailure + Printed(OutOfMemoryForCommand()));
    EXPECT_EQ(FileContent(test_case.File), test_case.Content);
  }
}

// ---------------------------------------------------------------------------
// What only a cgroup shows: what else its memory holds.

class CgroupTest : public MemoryTest {
 protected:
  void SetUp() override {
    MemoryTest::SetUp();
    if (IsWindowsProgram()) GTEST_SKIP() << kCommitUnderWine;
  }
};

// The page cache of the earlier runs fills the cgroup to its limit, but the
// kernel reclaims it before it would kill anyone.
TEST_F(CgroupTest, AFittingPartIsWrittenAfterTheCacheFilledTheCgroup) {
  MemoryCgroup cgroup(kLimit);
  if (cgroup.Procs().empty()) GTEST_SKIP() << kNoCgroup;
  for (const std::string command :
       {"write first 150 MB of sparse.bin to fill.bin",
        "write last 150 MB of sparse.bin to fill2.bin"}) {
    SCOPED_TRACE(command);
    RunResult before = RunInCgroup(command, "", cgroup);
    ASSERT_TRUE(EndedNormally(before));
    ASSERT_EQ(before.Output, Printed(Done()));
  }
  ExpectRun(cgroup, "write first 50 MB of sparse.bin to out.bin", "", Done(),
            "out.bin", SparsePart(50 * kMegabyte));
}

// A file read twice is active page cache, which the kernel reclaims as well
// as the inactive kind.
TEST_F(CgroupTest, AFittingPartIsReadAfterActiveCacheFilledTheCgroup) {
  MemoryCgroup cgroup(kLimit);
  if (cgroup.Procs().empty()) GTEST_SKIP() << kNoCgroup;
  for (int time = 0; time < 2; ++time) {
    SCOPED_TRACE(time);
    RunResult before = RunInCgroup(
        "write first 90 MB of sparse.bin to /dev/null", "yes\n", cgroup);
    ASSERT_TRUE(EndedNormally(before));
    ASSERT_EQ(before.Output, Printed(WrittenToNull()));
  }
  ExpectRun(cgroup, "write first 150 MB of sparse.bin to /dev/null", "yes\n",
            WrittenToNull(), "out.bin", std::nullopt);
}

// Another process's memory in the cgroup is no page cache: the kernel
// cannot take it back without swap. With 200 MB of it in 300 MB a part of
// 150 MB does not fit, and one of 50 MB does.
TEST_F(CgroupTest, MemoryOfAnotherProcessIsNoRoom) {
  MemoryCgroup cgroup(300 * kMegabyte);
  if (cgroup.Procs().empty()) GTEST_SKIP() << kNoCgroup;
  MemoryHolder holder(cgroup.Procs(), 200 * kMegabyte);
  ASSERT_EQ(holder.Failure(), "");
  ExpectRun(cgroup, "write first 150 MB of sparse.bin to old.txt", "yes\n",
            ReadFailure(), "old.txt", OldText());
  // A file of its own would add page cache that must be written first, or
  // memory of a tmpfs.
  ExpectRun(cgroup, "write first 50 MB of sparse.bin to /dev/null", "yes\n",
            WrittenToNull(), "out.bin", std::nullopt);
}

// ---------------------------------------------------------------------------
// A mount table of more than 1 MiB, as a host with thousands of mounts has:
// the cgroup and its limit must still be found.

// Hundreds of mounts stacked on one long path, in a mount namespace of the
// test process's own whose mounts reach no other process: the program, a
// child, starts in it. When the object goes away the mounts are undone and
// the test process goes back to the namespace that it came from, which
// leaves the private one to the kernel to drop. Failure() is empty while
// the mounts stand.
class LongMountTable {
 public:
  explicit LongMountTable(const std::string& folder) {
    own_namespace_ = open("/proc/self/ns/mnt", O_RDONLY | O_CLOEXEC);
    if (own_namespace_ < 0) {
      failure_ = "no mount namespace to go back to";
    } else if (unshare(CLONE_NEWNS) != 0) {
      failure_ =
          std::string("no mount namespace of its own: ") + std::strerror(errno);
      close(own_namespace_);
      own_namespace_ = -1;
    } else if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) !=
               0) {
      // Without private mounts the ones made here would reach the system.
      failure_ = std::string("the mounts cannot be made private: ") +
                 std::strerror(errno);
    } else {
      Stack(folder);
    }
  }
  ~LongMountTable() {
    for (; mounts_ > 0; --mounts_) umount2(path_.c_str(), MNT_DETACH);
    if (own_namespace_ >= 0) {
      setns(own_namespace_, CLONE_NEWNS);
      close(own_namespace_);
    }
  }
  LongMountTable(const LongMountTable&) = delete;
  LongMountTable& operator=(const LongMountTable&) = delete;

  const std::string& Failure() const { return failure_; }

 private:
  // A folder of some 1600 bytes of path, bound onto itself until the mount
  // table is larger than 1 MiB: each line names it twice.
  void Stack(const std::string& folder) {
    path_ = folder;
    while (!path_.empty() && path_.back() == '/') path_.pop_back();
    for (int level = 0; level < 8; ++level) {
      path_ += "/" + std::string(200, static_cast<char>('a' + level));
      if (mkdir(path_.c_str(), 0755) != 0) {
        failure_ = "cannot make the folder to mount on";
        return;
      }
    }
    while (FileText("/proc/self/mountinfo").size() <= (std::size_t{1} << 20)) {
      for (int batch = 0; batch < 50; ++batch, ++mounts_) {
        if (mount(path_.c_str(), path_.c_str(), nullptr, MS_BIND, nullptr) !=
            0) {
          failure_ =
              std::string("a bind mount failed: ") + std::strerror(errno);
          return;
        }
      }
    }
  }

  int own_namespace_ = -1;
  std::string path_;
  int mounts_ = 0;
  std::string failure_;
};

TEST_F(CgroupTest, TheLimitIsFoundInAMountTableOverAMebibyte) {
  if (geteuid() != 0) GTEST_SKIP() << "mounts need root";
  LongMountTable table(PathOf(""));
  if (!table.Failure().empty()) GTEST_SKIP() << table.Failure();
  MemoryCgroup cgroup(kLimit);
  if (cgroup.Procs().empty()) GTEST_SKIP() << kNoCgroup;
  ExpectRun(cgroup, "write first 300 MB of sparse.bin to old.txt", "yes\n",
            ReadFailure(), "old.txt", OldText());
  ExpectRun(cgroup, "write first 50 MB of sparse.bin to out.bin", "", Done(),
            "out.bin", SparsePart(50 * kMegabyte));
}

}  // namespace
}  // namespace e2e
