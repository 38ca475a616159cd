// End-to-end tests of the program at the edges of a real Linux system: FIFOs
// that others use as the source, FIFOs as the output, an output on which
// another process holds a lease, leases that the kernel takes back while the
// program reads or writes, files of /proc and pipes that have no positions,
// standard input and output in non-blocking mode, an output removed while it
// is written, and outputs dated outside 1980 to 2107 (a memory cgroup smaller
// than the part is in memory_e2e_test.cc). Every case that could hang has a
// time limit of its own. A case that cannot apply to the Windows program
// under wine, or that needs what the machine does not give (root), is skipped
// with the reason.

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
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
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
