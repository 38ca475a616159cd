// End-to-end tests of the program at the edges of a real Linux system: FIFOs
// that others use as the source, FIFOs as the output, an output on which
// another process holds a lease, leases that the kernel takes back while the
// program reads or writes, files of /proc and pipes that have no positions,
// a memory cgroup smaller than the part, standard input and output in
// non-blocking mode, an output removed while it is written, and outputs dated
// outside 1980 to 2107. Every case that could hang has a time limit of its
// own. A case that cannot apply to the Windows program under wine, or that
// needs what the machine does not give (root, a writable memory cgroup), is
// skipped with the reason.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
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

const char kSource[] = "abcdefghijklmnopqrst";
const char kOldContent[] = "old content";

// A run that must end by itself well within this; a hang is a failure of its
// own case, not a timeout of the suite.
constexpr milliseconds kHangLimit{15000};

// Gives every test a.txt and old.txt.
class SystemTest : public ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    MakeFile("a.txt", kSource);
    MakeFile("old.txt", kOldContent);
  }

  // A run of the command, with these answers and a time limit against a hang.
  RunOptions Command(const std::string& command, const std::string& input) {
    RunOptions options;
    options.arguments = Words(command);
    options.input = input;
    options.time_limit = kHangLimit;
    return options;
  }
};

// Why cases cannot apply to the Windows program under wine.
const char kFifoOpenUnderWine[] =
    "the Windows program can tell a pipe only by an open handle, and the "
    "open of a Linux FIFO under wine lets its waiting writer go on";
const char kLeaseUnderWine[] =
    "a lease is a lock of Linux that wine's own sharing of files does not "
    "know";
const char kCommitUnderWine[] =
    "wine commits memory in overcommitted mappings of Linux, which the "
    "cgroup does not refuse; Windows counts a commit against its limits";

// ---------------------------------------------------------------------------
// A FIFO as the source: it is a stream of other programs, and whatever the
// program took from it would be lost to them.

// A file, or an end of a FIFO, that the test holds open as another program
// would.
class HeldFile {
 public:
  HeldFile(const std::string& path, int flags)
      : descriptor_(open(path.c_str(), flags | O_CLOEXEC)) {}
  ~HeldFile() {
    if (descriptor_ >= 0) close(descriptor_);
  }
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  int Get() const { return descriptor_; }

 private:
  int descriptor_;
};

// Everything that waits in the FIFO now, read without waiting.
std::string TakeWaitingBytes(int reader) {
  std::string taken;
  char chunk[4096];
  ssize_t count;
  while ((count = read(reader, chunk, sizeof chunk)) > 0) {
    taken.append(chunk, static_cast<std::size_t>(count));
  }
  return taken;
}

class FifoSourceTest : public SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    ASSERT_EQ(mkfifo(PathOf("fifo").c_str(), 0644), 0);
  }
};

// A producer and a consumer of their own use the FIFO; the program must not
// take a byte from between them.
TEST_F(FifoSourceTest, ItsConsumerStillGetsEveryByte) {
  for (const char* command : {"read first 3 bytes of fifo",
                              "write last 3 bytes of fifo to out.bin"}) {
    SCOPED_TRACE(command);
    HeldFile consumer(PathOf("fifo"), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(consumer.Get(), 0);
    HeldFile producer(PathOf("fifo"), O_WRONLY);
    ASSERT_GE(producer.Get(), 0);
    ASSERT_EQ(write(producer.Get(), "abcdef", 6), 6);
    RunResult result = Run(Command(command, ""));
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.output, ConsoleLines({OpenFailure("fifo")}));
    EXPECT_EQ(TakeWaitingBytes(consumer.Get()), "abcdef");
    EXPECT_FALSE(FileContent("out.bin").has_value());
  }
}

// A producer that waits in its open for a reader must go on waiting: the
// program is no reader for it to write to.
TEST_F(FifoSourceTest, AWriterWaitingForAReaderIsNotLetIn) {
  if (IsWindowsProgram()) GTEST_SKIP() << kFifoOpenUnderWine;
  std::atomic<bool> opened(false);
  int producer = -1;
  std::thread waiting([&] {
    producer = open(PathOf("fifo").c_str(), O_WRONLY | O_CLOEXEC);
    opened = true;
  });
  // Time for the thread to be inside its open.
  std::this_thread::sleep_for(milliseconds(200));
  RunResult result = Run(Command("read first 3 bytes of fifo", ""));
  bool let_in = opened;
  // A reader of the test's own ends the producer's wait.
  HeldFile consumer(PathOf("fifo"), O_RDONLY | O_NONBLOCK);
  waiting.join();
  if (producer >= 0) close(producer);
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.output, ConsoleLines({OpenFailure("fifo")}));
  EXPECT_FALSE(let_in) << "the program's open let the producer in";
}

// ---------------------------------------------------------------------------
// A FIFO as the output: the part goes to its reader, and "Done." only when
// the reader took it.

// Reads a FIFO in a thread of its own: `limit` bytes, after which it closes
// its end as a reader that leaves early does, or everything until the
// writer closes. It gives up at its own deadline, so it never hangs a test.
class FifoReader {
 public:
  FifoReader(const std::string& path, std::size_t limit)
      : descriptor_(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)),
        limit_(limit) {
    if (descriptor_ >= 0) thread_ = std::thread([this] { ReadAll(); });
  }
  ~FifoReader() { Finish(); }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  bool IsOpen() const { return descriptor_ >= 0; }

  // Waits for the reader to end, and returns what it took.
  const std::string& Taken() {
    Finish();
    return taken_;
  }

 private:
  void Finish() {
    if (thread_.joinable()) thread_.join();
  }

  // Before any writer came, poll() waits; once the writer has closed its
  // end it reports POLLHUP, and read() the end.
  void ReadAll() {
    Clock::time_point deadline = Clock::now() + kHangLimit;
    char chunk[16384];
    while (taken_.size() < limit_ && Clock::now() < deadline) {
      pollfd entry = {descriptor_, POLLIN, 0};
      if (poll(&entry, 1, 100) <= 0) continue;
      std::size_t wanted = std::min(sizeof chunk, limit_ - taken_.size());
      ssize_t count = read(descriptor_, chunk, wanted);
      if (count > 0) taken_.append(chunk, static_cast<std::size_t>(count));
      if (count == 0 && (entry.revents & POLLHUP) != 0) break;
    }
    close(descriptor_);
  }

  int descriptor_;
  std::size_t limit_;
  std::string taken_;
  std::thread thread_;
};

// The part written into out.fifo, who reads it, and how the run ends.
struct FifoOutputCase {
  const char* name;
  std::size_t part_size;
  // How many bytes the reader takes before it leaves; nothing: no reader.
  std::optional<std::size_t> reader_takes;
  bool done;
};

class FifoOutputTest : public SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    MakeFile("big.txt", CountingText(300000));
    ASSERT_EQ(mkfifo(PathOf("out.fifo").c_str(), 0644), 0);
  }

  void ExpectRun(const FifoOutputCase& test_case) {
    const std::string part = CountingText(test_case.part_size);
    std::optional<FifoReader> reader;
    if (test_case.reader_takes) {
      reader.emplace(PathOf("out.fifo"), *test_case.reader_takes);
      ASSERT_TRUE(reader->IsOpen());
    }
    // The FIFO exists, so the program asks before it writes.
    RunResult result =
        Run(Command("write first " + std::to_string(test_case.part_size) +
                        " bytes of big.txt to out.fifo",
                    "yes\n"));
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.output, ConsoleLines(Joined(
                                 OverwriteQuestion("out.fifo"),
                                 {test_case.done ? std::string("Done.")
                                                 : WriteFailure("out.fifo")})));
    if (reader) {
      EXPECT_TRUE(
          SameBytes(reader->Taken(), part.substr(0, *test_case.reader_takes)));
    }
  }
};

// A part of 300000 bytes is more than the FIFO holds (64 KiB), so the
// write goes on while the reader reads.
TEST_F(FifoOutputTest, IsDoneWhenTheReaderTookThePart) {
  ExpectRun({"ReaderTakesAll", 300000, 300000, true});
}

// Without a reader, or when the reader leaves before it took the part, the
// write finds it gone. Windows has no FIFOs; its named pipes refuse a client
// without a server and fail a write once the server has gone.
TEST_F(FifoOutputTest, IsTheWriteErrorWithoutAReaderToTheEnd) {
  if (IsWindowsProgram()) {
    GTEST_SKIP() << "wine difference: wine opens a Linux FIFO for reading "
                    "and writing in its server, so that the program's writes "
                    "never miss a reader";
  }
  const FifoOutputCase cases[] = {
      {"NoReader", 300000, std::nullopt, false},
      {"NoReaderForASmallPart", 10, std::nullopt, false},
      {"ReaderLeavesAfterTenBytes", 300000, 10, false}};
  for (const FifoOutputCase& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    SetUp();
    ExpectRun(test_case);
  }
}

// ---------------------------------------------------------------------------
// Leases: the exclusion on Linux. The tests hold and break them as another
// program would; the test process must then not be ended by SIGIO, which
// tells a lease holder that another process wants the file.

class LeaseTest : public SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    if (IsWindowsProgram()) GTEST_SKIP() << kLeaseUnderWine;
    signal(SIGIO, SIG_IGN);
  }
};

// Another process holds old.txt under a lease. The program's open does not
// wait for the lease to be broken (45 seconds by default): the output is
// refused at once and keeps its content.
TEST_F(LeaseTest, AnOutputUnderAnotherLeaseIsRefusedAtOnce) {
  HeldFile holder(PathOf("old.txt"), O_RDONLY);
  ASSERT_GE(holder.Get(), 0);
  if (fcntl(holder.Get(), F_SETLEASE, F_RDLCK) != 0) {
    GTEST_SKIP() << "no lease on the test's file system: "
                 << std::strerror(errno);
  }
  RunOptions options =
      Command("write first 3 bytes of a.txt to old.txt", "yes\n");
  options.time_limit = milliseconds(10000);
  RunResult result = Run(options);
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.output, ConsoleLines(Joined(OverwriteQuestion("old.txt"),
                                               {WriteFailure("old.txt")})));
  EXPECT_EQ(FileContent("old.txt"), kOldContent);
}

// Sets /proc/sys/fs/lease-break-time for as long as the object lives, and
// restores the value that it found, whatever becomes of the test. The setting
// belongs to the whole system, so the tests that change it take turns, under
// a lock that every run of the suite on the machine shares. The value found
// is kept in a file beside the lock while it is changed: a test killed in the
// middle leaves it there, and the next one restores it first.
class LeaseBreakTime {
 public:
  explicit LeaseBreakTime(int seconds) {
    if (geteuid() != 0) {
      failure_ = "only root may set " + std::string(kSetting);
      return;
    }
    const std::string base =
        (std::filesystem::temp_directory_path() / "snipwell-e2e-lease-break")
            .string();
    saved_file_ = base + ".saved";
    lock_ = open((base + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock_ < 0 || flock(lock_, LOCK_EX) != 0) {
      failure_ = "cannot lock " + base + ".lock";
      return;
    }
    std::optional<std::string> left = ReadFileBytes(saved_file_);
    saved_ = left ? *left : ReadFileBytes(kSetting).value_or("");
    if (saved_.empty() || !WriteFileBytes(saved_file_, saved_) ||
        !Write(std::to_string(seconds) + "\n")) {
      failure_ = "cannot set " + std::string(kSetting);
    }
  }
  ~LeaseBreakTime() {
    if (!saved_.empty() && Write(saved_)) unlink(saved_file_.c_str());
    if (lock_ >= 0) close(lock_);
  }
  LeaseBreakTime(const LeaseBreakTime&) = delete;
  LeaseBreakTime& operator=(const LeaseBreakTime&) = delete;

  const std::string& Failure() const { return failure_; }

 private:
  static constexpr const char* kSetting = "/proc/sys/fs/lease-break-time";

  static bool Write(const std::string& value) {
    std::ofstream file(kSetting);
    file << value;
    file.close();
    return !file.fail();
  }

  int lock_ = -1;
  std::string saved_file_;
  std::string saved_;
  std::string failure_;
};

// The program's read or write of a file is slowed past the break time, and a
// writer of the test waits for the file meanwhile: once the kernel has taken
// the lease back, the writer gets in and changes the file.
struct RevokedLeaseCase {
  const char* name;
  std::string command;
  // The call that is slowed, and the file that the writer changes.
  const char* slowed;
  const char* file;
  Lines expected;
};

class RevokedLeaseTest
    : public LeaseTest,
      public ::testing::WithParamInterface<RevokedLeaseCase> {};

TEST_P(RevokedLeaseTest, IsNeverDone) {
  const RevokedLeaseCase& test_case = GetParam();
  LeaseBreakTime break_time(2);
  if (!break_time.Failure().empty()) GTEST_SKIP() << break_time.Failure();
  bool intruded = false;
  RunResult result = RunSlowed(
      Command(test_case.command, ""), test_case.slowed, milliseconds(5000),
      [&] {
        // This open waits until the kernel has taken the lease back.
        int file = open(PathOf(test_case.file).c_str(), O_WRONLY | O_CLOEXEC);
        if (file < 0) return false;
        bool written = pwrite(file, "XYZ", 3, 0) == 3;
        close(file);
        return written;
      },
      &intruded);
  ASSERT_TRUE(intruded) << "the writer did not get in";
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.output, ConsoleLines(test_case.expected));
  EXPECT_FALSE(FileContent("out.bin").has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Leases, RevokedLeaseTest,
    ::testing::Values(
        RevokedLeaseCase{"WhileTheSourceIsRead",
                         "write first 3 bytes of a.txt to out.bin", "read",
                         "a.txt", ReadFailure()},
        RevokedLeaseCase{"WhileTheOutputIsWritten",
                         "write first 3 bytes of a.txt to new.txt",
                         "write",
                         "new.txt",
                         {WriteFailure("new.txt")}}),
    CaseName());

// ---------------------------------------------------------------------------
// Files without positions. The last bytes of a file of /proc (its size is 0
// until it is read) cannot be reached by a move from its end, and a pipe
// given by name (/dev/stdin) is a FIFO: neither gives its first bytes for
// its last ones.

struct NoPositionCase {
  const char* name;
  std::string command;
  InputKind input_kind;
  // What the program prints, and what out.bin holds afterwards.
  Lines expected;
  std::optional<std::string> written;
};

class NoPositionTest : public SystemTest {
 protected:
  void ExpectRuns(const std::vector<NoPositionCase>& cases) {
    for (const NoPositionCase& test_case : cases) {
      SCOPED_TRACE(test_case.name);
      SetUp();
      RunOptions options = Command(test_case.command, "typed bytes\n");
      options.input_kind = test_case.input_kind;
      RunResult result = Run(options);
      EXPECT_TRUE(EndedNormally(result));
      EXPECT_EQ(result.output, ConsoleLines(test_case.expected));
      EXPECT_EQ(FileContent("out.bin"), test_case.written);
    }
  }
};

std::string ProcVersionStart() {
  return ReadFileBytes("/proc/version").value_or("").substr(0, 20);
}

TEST_F(NoPositionTest, TakesOnlyTheFirstBytesOfAProcFile) {
  ExpectRuns(
      {{"LastOfProcFile", "write last 20 bytes of /proc/version to out.bin",
        InputKind::kFile, ReadFailure(), std::nullopt},
       {"FirstOfProcFile",
        "write first 20 bytes of /proc/version to out.bin",
        InputKind::kFile,
        {"Done."},
        ProcVersionStart()}});
}

TEST_F(NoPositionTest, RefusesAPipeGivenByName) {
  if (IsWindowsProgram()) {
    GTEST_SKIP() << "wine opens /dev/stdin in its server process, where it "
                    "is the server's own standard input";
  }
  ExpectRuns({{"LastOfPipe",
               "write last 5 bytes of /dev/stdin to out.bin",
               InputKind::kPipe,
               {OpenFailure("/dev/stdin")},
               std::nullopt},
              {"FirstOfPipe",
               "write first 5 bytes of /dev/stdin to out.bin",
               InputKind::kPipe,
               {OpenFailure("/dev/stdin")},
               std::nullopt}});
}

// ---------------------------------------------------------------------------
// A memory cgroup of 200 MB: a container, or a service with MemoryMax=. A
// part that does not fit must be the read error, not a kill by the kernel.

constexpr std::uint64_t kMegabyte = 1000000;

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

bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream file(path);
  file << text;
  file.close();
  return !file.fail();
}

// A memory cgroup of its own below the test process's, with a limit of
// 200 MB and no swap, removed again when the object goes away. The program
// moves into it before it starts (RunOptions::cgroup_procs).
class MemoryCgroup {
 public:
  MemoryCgroup() {
    const std::string name =
        "snipwell-e2e-" + std::to_string(getpid()) + "-" +
        std::to_string(Clock::now().time_since_epoch().count());
    for (bool unified : {true, false}) {
      std::string parent = OwnCgroupDirectory(unified);
      if (parent.empty()) continue;
      directory_ = parent.append("/").append(name);
      if (mkdir(directory_.c_str(), 0755) == 0 && Limit(unified)) return;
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
  bool Limit(bool unified) {
    const std::string limit = std::to_string(200 * kMegabyte);
    if (unified) {
      if (!WriteText(directory_ + "/memory.max", limit)) return false;
      WriteText(directory_ + "/memory.swap.max", "0");
      return true;
    }
    if (!WriteText(directory_ + "/memory.limit_in_bytes", limit)) return false;
    WriteText(directory_ + "/memory.memsw.limit_in_bytes", limit);
    return true;
  }

  std::string directory_;
};

// Every test has sparse.bin, a sparse file of 500 MB that begins with a few
// bytes of text, and runs its commands in a memory cgroup of its own.
class MemoryCgroupTest : public SystemTest {
 protected:
  void SetUp() override {
    SystemTest::SetUp();
    if (IsWindowsProgram()) GTEST_SKIP() << kCommitUnderWine;
    MakeSparseFile("sparse.bin", SparseStart(), 500 * kMegabyte);
  }

  static std::string SparseStart() { return CountingText(1000); }

  RunResult RunInCgroup(const std::string& command, const std::string& procs) {
    RunOptions options = Command(command, "");
    options.cgroup_procs = procs;
    options.time_limit = milliseconds(60000);
    return Run(options);
  }

  // Runs the command in the cgroup, and checks what it printed and how many
  // bytes of sparse.bin out.bin holds afterwards (nothing: it is not made).
  void ExpectRun(const MemoryCgroup& cgroup, const std::string& command,
                 const Lines& expected,
                 const std::optional<std::size_t>& written_size) {
    RunResult result = RunInCgroup(command, cgroup.Procs());
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.output, ConsoleLines(expected));
    std::optional<std::string> written = FileContent("out.bin");
    ASSERT_EQ(written.has_value(), written_size.has_value());
    if (written) {
      std::string part = SparseStart();
      part.resize(*written_size, '\0');
      EXPECT_TRUE(SameBytes(*written, part));
    }
  }
};

const char kNoCgroup[] = "no memory cgroup can be made below the test's own";

TEST_F(MemoryCgroupTest, APartThatDoesNotFitIsTheReadError) {
  struct CgroupCase {
    const char* name;
    std::string command;
    Lines expected;
    std::optional<std::size_t> written;
  };
  const CgroupCase cases[] = {
      {"ReadFirst", "read first 500 MB of sparse.bin", ReadFailure(),
       std::nullopt},
      {"WriteLast", "write last 500 MB of sparse.bin to out.bin", ReadFailure(),
       std::nullopt},
      {"WriteFittingPart",
       "write first 50 MB of sparse.bin to out.bin",
       {"Done."},
       50 * kMegabyte}};
  for (const CgroupCase& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    SetUp();
    MemoryCgroup cgroup;
    if (cgroup.Procs().empty()) GTEST_SKIP() << kNoCgroup;
    ExpectRun(cgroup, test_case.command, test_case.expected, test_case.written);
  }
}

// The page cache of the earlier runs fills the cgroup to its limit, but the
// kernel reclaims it before it would kill anyone.
TEST_F(MemoryCgroupTest, AFittingPartIsWrittenAfterTheCacheFilledTheCgroup) {
  MemoryCgroup cgroup;
  if (cgroup.Procs().empty()) GTEST_SKIP() << kNoCgroup;
  for (const std::string command :
       {"write first 150 MB of sparse.bin to fill.bin",
        "write last 150 MB of sparse.bin to fill2.bin"}) {
    SCOPED_TRACE(command);
    RunResult before = RunInCgroup(command, cgroup.Procs());
    ASSERT_TRUE(EndedNormally(before));
    ASSERT_EQ(before.output, ConsoleLines({"Done."}));
  }
  ExpectRun(cgroup, "write first 50 MB of sparse.bin to out.bin", {"Done."},
            50 * kMegabyte);
}

// ---------------------------------------------------------------------------
// Standard input and output handed over in non-blocking mode: the program
// waits for them as for any other.

TEST_F(SystemTest, WaitsForALineThatComesLateOnNonBlockingInput) {
  RunOptions options;
  options.input = "read first 3 bytes of a.txt\n\n\n";
  options.input_kind = InputKind::kPipe;
  options.input_delay = milliseconds(300);
  options.nonblocking_pipes = true;
  options.time_limit = kHangLimit;
  RunResult result = Run(options);
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.output, Prompt() + PagerOutput("abc"));
}

TEST_F(SystemTest, WaitsForRoomOnNonBlockingOutput) {
  MakeFile("big.txt", CountingText(300000));
  RunOptions options = Command("read first 300 kb of big.txt", "");
  options.output_kind = OutputKind::kPipe;
  options.nonblocking_pipes = true;
  RunResult result = Run(options);
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_TRUE(SameBytes(result.output, PagerOutput(CountingText(300000))));
}

// ---------------------------------------------------------------------------
// An output removed while it is written: a lease does not keep others from
// removing a name, and the bytes written are then gone.

TEST_F(SystemTest, AnOutputRemovedWhileWrittenIsNotDone) {
  if (IsWindowsProgram()) GTEST_SKIP() << PreloadUnderWine();
  bool removed = false;
  RunResult result = RunSlowed(
      Command("write first 3 bytes of a.txt to new.txt", ""), "write",
      milliseconds(1000),
      [&] { return unlink(PathOf("new.txt").c_str()) == 0; }, &removed);
  ASSERT_TRUE(removed) << "new.txt was not removed during the write";
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.output, ConsoleLines({WriteFailure("new.txt")}));
  EXPECT_FALSE(FileContent("new.txt").has_value());
}

// ---------------------------------------------------------------------------
// Outputs dated before 1980 or after 2107, as files of reproducible builds
// and package stores are (1970): they exist all the same, and are replaced
// only after the question.

TEST_F(SystemTest, OutputDatedOutsideDosTimeIsReplacedOnlyAfterTheQuestion) {
  struct DatedOutputCase {
    const char* name;
    int year;
    std::string answer;
    bool replaced;
  };
  const DatedOutputCase cases[] = {{"In1970Kept", 1970, "\n", false},
                                   {"In1970Replaced", 1970, "yes\n", true},
                                   {"In2110Kept", 2110, "\n", false},
                                   {"In2110Replaced", 2110, "yes\n", true}};
  for (const DatedOutputCase& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    SetUp();
    std::tm day = {};
    day.tm_year = test_case.year - 1900;
    day.tm_mon = 0;
    day.tm_mday = 1;
    timeval times[2] = {{timegm(&day), 0}, {timegm(&day), 0}};
    ASSERT_EQ(utimes(PathOf("old.txt").c_str(), times), 0);
    RunResult result = Run(
        Command("write first 3 bytes of a.txt to old.txt", test_case.answer));
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(
        result.output,
        ConsoleLines(Joined(OverwriteQuestion("old.txt"),
                            {test_case.replaced ? std::string("Done.")
                                                : NotOverwritten("old.txt")})));
    EXPECT_EQ(FileContent("old.txt"), test_case.replaced ? "abc" : kOldContent);
  }
}

}  // namespace
}  // namespace e2e
