// End-to-end tests of what only a memory cgroup shows, Linux only: what
// else its memory holds. Page cache of earlier runs, inactive or active,
// which the kernel reclaims before it would kill anyone; memory of another
// process, which it cannot; and a mount table of megabytes, as a host with
// thousands of mounts has, in which the cgroup must still be found. The
// table of large parts under a cgroup's limit is in large_part_e2e_test.cc.
// The cases are skipped for the Windows program, whose commits the cgroup
// does not count, and for the program of POSIX alone, which has no room
// check; a case that needs what the machine does not give (root, a writable
// memory cgroup, a mount namespace of its own) is skipped with the reason.

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "memory_cgroup_linux.h"
#include "program_test.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;

// The limit of most cases' cgroup.
constexpr std::uint64_t kLimit = 200 * kMegabyte;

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
// begins with a few bytes of text, and runs in a cgroup.

class CgroupTest : public WorkingFileTest {
 protected:
  void SetUp() override {
    WorkingFileTest::SetUp();
    if (IsWindowsProgram()) GTEST_SKIP() << kCommitUnderWine;
    if (IsPosixOnlyProgram()) GTEST_SKIP() << LinuxOnly();
    MakeSparseFile("sparse.bin", SparseStart(), 500 * kMegabyte);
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
// What else the cgroup's memory holds.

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
  // An output that is no file takes every part through memory, as an
  // existing file did before an overwrite could go through an aside file. A
  // file of its own would add page cache that must be written first, or
  // memory of a tmpfs.
  ExpectRun(cgroup, "write first 150 MB of sparse.bin to /dev/null", "yes\n",
            ReadFailure(), "out.bin", std::nullopt);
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
    while (ReadFileBytes("/proc/self/mountinfo").value_or("").size() <=
           kMebibyte) {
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
  ExpectRun(cgroup, "write first 300 MB of sparse.bin to /dev/null", "yes\n",
            ReadFailure(), "out.bin", std::nullopt);
  ExpectRun(cgroup, "write first 50 MB of sparse.bin to out.bin", "", Done(),
            "out.bin", SparsePart(50 * kMegabyte));
}

}  // namespace
}  // namespace e2e
