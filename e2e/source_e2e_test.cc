// End-to-end tests of the source file: the first or the last bytes of it,
// beyond 4 GiB too, and a part larger than the source; a source that another
// program holds open; a source on a network share, whose client refuses
// every lease; a source that another process removes or turns into a FIFO
// between the program's test of the name and its open; a name of bytes
// above 127; FIFOs and devices as sources, a FIFO that others use among
// them; and files without positions (of /proc, a pipe by name). Libraries
// preloaded into the program stand in for the share and for the other
// process, so the cases run on every Linux machine; they cannot reach the
// Windows program under wine and are skipped there.

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "fifo.h"
#include "holder.h"
#include "preload.h"
#include "program_test.h"
#include "test/loop_device_linux.h"

namespace e2e {
namespace {

using e2e::operator<<;

// The cases of sources, each with a.txt and old.txt in its working directory.
class SourceTest : public WorkingFileTest {};

// ---------------------------------------------------------------------------
// The part of a file: its first or last bytes, or a part that the file is
// too short for.

// Gives every test values.bin (ValuesText(), 1000 bytes) and the empty
// empty.bin as well.
class ExtractionTest : public SourceTest {
 protected:
  void SetUp() override {
    SourceTest::SetUp();
    MakeFile("values.bin", ValuesText());
    MakeFile("empty.bin", "");
  }
};

// A "write" command to the new file out.bin and the part of its source that
// out.bin has to hold afterwards.
TEST_F(ExtractionTest, WritesExactPart) {
  struct ExtractCase {
    const char* Name;
    std::string Command;
    std::size_t Offset;
    std::size_t Count;
  };
  const ExtractCase cases[] = {
      {"FirstBytes", "write first 10 bytes of values.bin to out.bin", 0, 10},
      {"LastBytes", "write last 10 bytes of values.bin to out.bin", 990, 10},
      {"EveryByteValueUnchanged",
       "write first 256 bytes of values.bin to out.bin", 0, 256},
      {"LastKilobyteIsWholeFile", "write last 1 kb of values.bin to out.bin", 0,
       1000},
      {"FirstWholeFile", "write first 1000 bytes of values.bin to out.bin", 0,
       1000},
      {"LastWholeFile", "write last 1000 bytes of values.bin to out.bin", 0,
       1000},
      {"FirstNothing", "write first 0 bytes of values.bin to out.bin", 0, 0},
      {"LastNothing", "write last 0 bytes of values.bin to out.bin", 0, 0},
      {"FirstNothingOfEmptyFile", "write first 0 bytes of empty.bin to out.bin",
       0, 0},
      {"LastNothingOfEmptyFile", "write last 0 bytes of empty.bin to out.bin",
       0, 0}};
  for (const ExtractCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    RunResult result = Run(Words(test_case.Command), "");
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output, Printed(Done()));
    EXPECT_EQ(FileContent("out.bin"),
              ValuesText().substr(test_case.Offset, test_case.Count));
  }
}

// A command whose part is larger than its source.
TEST_F(ExtractionTest, ReportsReadErrorOnly) {
  struct ReadFailureCase {
    const char* Name;
    std::string Command;
  };
  const ReadFailureCase cases[] = {
      {"WriteFirstBeyondEnd",
       "write first 1001 bytes of values.bin to out.bin"},
      {"WriteLastBeyondEnd", "write last 1001 bytes of values.bin to out.bin"},
      {"ReadFirstBeyondEnd", "read first 1001 bytes of values.bin"},
      {"ReadLastBeyondEnd", "read last 1.001 kb of values.bin"},
      {"FirstByteOfEmptyFile", "write first 1 bytes of empty.bin to out.bin"},
      {"LastByteOfEmptyFile", "read last 1 bytes of empty.bin"}};
  for (const ReadFailureCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    RunResult result = Run(Words(test_case.Command), "yes\n");
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output, Printed(ReadFailure()));
    EXPECT_FALSE(FileContent("out.bin").has_value());
  }
}

// Another program has the source open, for reading, writing or both: the
// program cannot hold it without sharing, and leaves it as it is.
TEST_F(ExtractionTest, SourceHeldOpenCannotBeRead) {
  if (IsPosixOnlyProgram()) GTEST_SKIP() << LinuxOnly();
  for (const HoldAccessRow& access : kHoldAccesses) {
    SCOPED_TRACE(access.Name);
    SetUp();
    FileHolder holder(PathOf("values.bin"), access.Access);
    ASSERT_EQ(holder.Failure(), "");
    for (const std::string command :
         {"read first 10 bytes of values.bin",
          "write first 10 bytes of values.bin to out.bin"}) {
      SCOPED_TRACE(command);
      RunResult result = Run(Words(command), "");
      EXPECT_TRUE(EndedNormally(result));
      EXPECT_EQ(result.Output, Printed(OpenFailure("values.bin")));
    }
    EXPECT_FALSE(FileContent("out.bin").has_value());
    EXPECT_EQ(FileContent("values.bin"), ValuesText());
  }
}

TEST_F(ExtractionTest, LastBytesOfFileBeyondFourGibibytes) {
  const std::int64_t tail_offset = std::int64_t{1} << 32;
  const std::string tail = CountingText(1000);
  int file = open(PathOf("big.bin").c_str(),
                  O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(file, 0);
  bool made = ftruncate(file, tail_offset + 1000) == 0 &&
              pwrite(file, tail.data(), tail.size(), tail_offset) == 1000;
  close(file);
  ASSERT_TRUE(made) << "cannot make the sparse file";

  RunResult written =
      Run(Words("write last 100 Bytes of big.bin to out.bin"), "");
  EXPECT_TRUE(EndedNormally(written));
  EXPECT_EQ(written.Output, Printed(Done()));
  EXPECT_EQ(FileContent("out.bin"), tail.substr(900));

  RunResult shown = Run(Words("read last 100 Bytes of big.bin"), "");
  EXPECT_TRUE(EndedNormally(shown));
  EXPECT_EQ(shown.Output,
            Printed(Joined(PagerAnnouncement(),
                           Lines{tail.substr(900, 79), tail.substr(979)},
                           BytesPrinted(100))));
}

// ---------------------------------------------------------------------------
// A source on a network share.

// A command on a.txt, whose lease is refused with EAGAIN: on a network share
// (a type is given) that is no sign of another process, and the source is
// read without exclusion; on any other file system it is, and the source is
// refused as one that another process has open. What every error means on
// every file system is the table of platform/linux/file_lease_test.cc; these
// cases stand for the wiring, that the program asks the kernel for the type
// of the source's file system and goes by it. The library works on Linux's
// leases: Linux only.
TEST_F(SourceTest, ASourceOnANetworkShareIsReadWithoutExclusion) {
  if (std::string why = WhyNoPreload(); !why.empty()) GTEST_SKIP() << why;
  if (IsPosixOnlyProgram()) GTEST_SKIP() << LinuxOnly();
  struct ShareCase {
    const char* Name;
    // The file system type of a.txt; nothing for its real one.
    std::optional<std::uint32_t> Type;
    std::string Command;
    Lines Expected;
    // What new.txt holds afterwards; nothing when it is not made.
    std::optional<std::string> Written;
  };
  const ShareCase cases[] = {
      {"ReadOnNfs", NFS_SUPER_MAGIC, "read first 3 bytes of a.txt",
       PagerLines("abc"), std::nullopt},
      {"WrittenOnSmb2", SMB2_SUPER_MAGIC,
       "write last 4 bytes of a.txt to new.txt", Done(), "qrst"},
      {"ReadOnCifs", CIFS_SUPER_MAGIC, "read first 3 bytes of a.txt",
       PagerLines("abc"), std::nullopt},
      {"ReadOnSmb1", SMB_SUPER_MAGIC, "read first 3 bytes of a.txt",
       PagerLines("abc"), std::nullopt},
      {"ReadOn9p", V9FS_MAGIC, "read first 3 bytes of a.txt", PagerLines("abc"),
       std::nullopt},
      // A local file system: ext4, and the one the test runs on.
      {"RefusedOnExt4", EXT4_SUPER_MAGIC, "read first 3 bytes of a.txt",
       OpenFailure("a.txt"), std::nullopt},
      {"RefusedWhereItLies", std::nullopt, "read first 3 bytes of a.txt",
       OpenFailure("a.txt"), std::nullopt},
      {"RefusedIntoFile", std::nullopt,
       "write last 4 bytes of a.txt to new.txt", OpenFailure("a.txt"),
       std::nullopt}};
  for (const ShareCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    std::vector<std::string> settings = {"SNIPWELL_E2E_SHARED_FILE=" +
                                         PathOf("a.txt")};
    if (test_case.Type) {
      settings.push_back("SNIPWELL_E2E_SHARE_TYPE=" +
                         std::to_string(*test_case.Type));
    }
    RunOptions options;
    options.Arguments = Words(test_case.Command);
    options.Environment = Preloaded(PreloadLibrary("network_share"), settings);
    options.TimeLimit = kHangLimit;
    RunResult result = Run(options);
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output, Printed(test_case.Expected));
    EXPECT_EQ(FileContent("a.txt"), SourceText());
    EXPECT_EQ(FileContent("new.txt"), test_case.Written);
  }
}

// ---------------------------------------------------------------------------
// A source changed by another process between the program's test of the
// name and its open. The preloaded library removes `Removed` just before the
// program opens it, and with `Fifo` puts a FIFO in its place: the name was a
// file when the program looked at it, but what it opened is gone or is a
// stream of others, refused as any FIFO is, without a byte taken.

TEST_F(SourceTest, ASourceChangedBeforeTheOpenIsRefused) {
  if (std::string why = WhyNoPreload(); !why.empty()) GTEST_SKIP() << why;
  struct ChangedSourceCase {
    const char* Name;
    std::string Command;
    const char* Removed;
    bool Fifo;
    Lines Expected;
    // What a.txt holds afterwards; nothing when it was removed or is the
    // FIFO.
    std::optional<std::string> Source;
  };
  const ChangedSourceCase cases[] = {
      {"Read", "read first 3 bytes of a.txt", "a.txt", false,
       OpenFailure("a.txt"), std::nullopt},
      {"Write", "write first 3 bytes of a.txt to new.txt", "a.txt", false,
       OpenFailure("a.txt"), std::nullopt},
      // With another name the library changes nothing.
      {"OtherFileRemoved", "read first 3 bytes of a.txt", "other.txt", false,
       PagerLines("abc"), SourceText()},
      {"TurnedIntoAFifoRead", "read first 3 bytes of a.txt", "a.txt", true,
       OpenFailure("a.txt"), std::nullopt},
      {"TurnedIntoAFifoWrite", "write first 3 bytes of a.txt to new.txt",
       "a.txt", true, OpenFailure("a.txt"), std::nullopt}};
  for (const ChangedSourceCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    std::vector<std::string> settings = {
        std::string("SNIPWELL_E2E_REMOVE_BEFORE_OPEN=") + test_case.Removed};
    if (test_case.Fifo) {
      settings.emplace_back("SNIPWELL_E2E_FIFO_BEFORE_OPEN=1");
    }
    RunOptions options = Command(test_case.Command, "");
    options.Environment =
        Preloaded(PreloadLibrary("remove_before_open"), settings);
    RunResult result = Run(options);
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output, Printed(test_case.Expected));
    if (test_case.Fifo) {
      struct stat status;
      ASSERT_EQ(stat(PathOf("a.txt").c_str(), &status), 0);
      EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the library made no FIFO";
    } else {
      EXPECT_EQ(FileContent("a.txt"), test_case.Source);
    }
    EXPECT_FALSE(FileContent("new.txt").has_value());
  }
}

// A file name made of bytes above 127, which Linux keeps as they are.
TEST_F(SourceTest, NamesAFileOfHighBytesByteForByte) {
  if (IsWindowsProgram()) {
    GTEST_SKIP() << "a Windows name is in the ANSI code page, and wine "
                    "stores it on Linux as UTF-8: not the bytes of the test";
  }
  struct HighByteNameCase {
    const char* Name;
    std::string FileName;
  };
  const HighByteNameCase cases[] = {{"Latin1", "caf\xe9.txt"},
                                    {"Utf8", "\xc3\xa9t\xc3\xa9.txt"},
                                    {"EveryHighByte", ByteRange(128, 255)}};
  for (const HighByteNameCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    const std::string& file_name = test_case.FileName;
    MakeFile(file_name, SourceText());
    RunResult shown = Run({}, "read first 5 bytes of " + file_name + "\n");
    EXPECT_TRUE(EndedNormally(shown));
    EXPECT_EQ(shown.Output, kPrompt + PagerOutput("abcde"));
    RunResult written = Run(
        {"write", "last", "5", "bytes", "of", file_name, "to", "out.bin"}, "");
    EXPECT_TRUE(EndedNormally(written));
    EXPECT_EQ(written.Output, Printed(Done()));
    EXPECT_EQ(FileContent("out.bin"), "pqrst");
  }
}

// ---------------------------------------------------------------------------
// Sources that are no regular files.

// A source that is a device, or the FIFO "fifo". `FifoBytes` says what the
// test does with the FIFO: nullptr leaves it without a writer; otherwise the
// test holds it open for writing, with these bytes waiting in it. A FIFO is
// a stream that others share, so the program refuses it at the open and
// leaves its bytes where they are; a device is read like a file.
struct FifoOrDeviceSourceCase {
  const char* Name;
  const char* FifoBytes;
  std::string Command;
  Lines Expected;
  // What out.bin holds afterwards; nothing when it is not made.
  std::optional<std::string> Written;
};

class FifoOrDeviceSourceTest : public SourceTest {
 protected:
  void TearDown() override { writer_.reset(); }

  // Makes the FIFO and, when asked, holds it open with the bytes in it.
  void MakeFifo(const char* bytes) {
    writer_.reset();
    ASSERT_EQ(mkfifo(PathOf("fifo").c_str(), 0644), 0);
    if (bytes == nullptr) return;
    // Opened for reading as well, the open does not wait for a reader and
    // the bytes stay in the FIFO.
    writer_.emplace(PathOf("fifo"), O_RDWR);
    ASSERT_GE(writer_->Get(), 0);
    std::size_t size = std::string(bytes).size();
    ASSERT_EQ(write(writer_->Get(), bytes, size), static_cast<ssize_t>(size));
  }

  void ExpectRuns(const std::vector<FifoOrDeviceSourceCase>& cases) {
    for (const FifoOrDeviceSourceCase& test_case : cases) {
      SCOPED_TRACE(test_case.Name);
      SetUp();
      MakeFifo(test_case.FifoBytes);
      RunOptions options;
      options.Arguments = Words(test_case.Command);
      // A program that waits for data never comes back by itself.
      options.TimeLimit = std::chrono::milliseconds(10000);
      RunResult result = Run(options);
      EXPECT_TRUE(EndedNormally(result));
      EXPECT_EQ(result.Output, Printed(test_case.Expected));
      EXPECT_EQ(FileContent("out.bin"), test_case.Written);
      if (test_case.FifoBytes != nullptr) {
        EXPECT_EQ(writer_->Waiting(), test_case.FifoBytes);
      }
    }
  }

 private:
  std::optional<FifoEnd> writer_;
};

TEST_F(FifoOrDeviceSourceTest, RefusesFifosWithoutWaiting) {
  ExpectRuns(
      {{"FifoWithoutWriter", nullptr, "read first 3 bytes of fifo",
        OpenFailure("fifo"), std::nullopt},
       {"FifoWithSilentWriter", "", "write first 3 bytes of fifo to out.bin",
        OpenFailure("fifo"), std::nullopt},
       {"FifoWithBytesWaiting", "abc", "read first 3 bytes of fifo",
        OpenFailure("fifo"), std::nullopt},
       {"FifoWithTooFewBytes", "abc", "read first 10 bytes of fifo",
        OpenFailure("fifo"), std::nullopt},
       {"FifoIntoFile", "abc", "write last 3 bytes of fifo to out.bin",
        OpenFailure("fifo"), std::nullopt}});
}

TEST_F(FifoOrDeviceSourceTest, ReadsDevicesAsFiles) {
  ExpectRuns(
      {{"ZeroDeviceShown", nullptr, "read first 10 bytes of /dev/zero",
        PagerLines(std::string(10, ' ')), std::nullopt},
       {"ZeroDeviceIntoFile", nullptr,
        "write first 10 bytes of /dev/zero to out.bin", Done(),
        std::string(10, '\0')},
       {"NullDeviceHasNoByte", nullptr,
        "write first 1 bytes of /dev/null to out.bin", ReadFailure(),
        std::nullopt},
       {"NullDeviceEmptyPart", nullptr, "read first 0 bytes of /dev/null",
        PagerLines(""), std::nullopt}});
}

TEST_F(FifoOrDeviceSourceTest, ReadsTheLastBytesOfTheZeroDevice) {
  if (IsWindowsProgram()) {
    GTEST_SKIP() << "wine difference: wine takes the size of a Linux device "
                    "for 0 and refuses a move before its start, which Linux "
                    "allows on /dev/zero";
  }
  ExpectRuns(
      {{"ZeroDeviceFromEndShown", nullptr, "read last 10 bytes of /dev/zero",
        PagerLines(std::string(10, ' ')), std::nullopt}});
}

// ---------------------------------------------------------------------------
// A disk as the source: a loop device over an image of 1 MiB, which only
// root can make. Its status gives no length; the Linux program asks the
// kernel for it (BLKGETSIZE64) and copies the part from the device, the
// program of POSIX alone finds its end by a move from there. Either way a
// part from its end is the device's own last bytes, and a part longer than
// the device is the read error.
TEST_F(SourceTest, ADiskGivesItsFirstAndLastBytes) {
  if (IsWindowsProgram()) {
    GTEST_SKIP() << "wine takes the size of a Linux device for 0";
  }
  constexpr std::size_t kDiskSize = std::size_t{1} << 20;
  const std::string image = CountingText(kDiskSize);
  MakeFile("disk.img", image);
  loop::LoopDevice device(PathOf("disk.img"));
  if (device.Path().empty()) GTEST_SKIP() << device.Failure();
  struct DiskCase {
    const char* Name;
    std::string Command;
    // What out.bin holds afterwards; nothing for the read error.
    std::optional<std::string> Written;
  };
  const std::string& disk = device.Path();
  const DiskCase cases[] = {
      {"Last", "write last 1000 Bytes of " + disk + " to out.bin",
       image.substr(kDiskSize - 1000)},
      {"First", "write first 1000 Bytes of " + disk + " to out.bin",
       image.substr(0, 1000)},
      {"Whole", "write last 1048576 Bytes of " + disk + " to out.bin", image},
      {"LongerThanTheDisk",
       "write last 1048577 Bytes of " + disk + " to out.bin", std::nullopt},
  };
  for (const DiskCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    unlink(PathOf("out.bin").c_str());
    RunResult result = Run(Command(test_case.Command, ""));
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output,
              Printed(test_case.Written ? Done() : ReadFailure()));
    std::optional<std::string> content = FileContent("out.bin");
    ASSERT_EQ(content.has_value(), test_case.Written.has_value());
    if (content) {
      EXPECT_TRUE(SameBytes(*content, *test_case.Written));
    }
  }
}

// ---------------------------------------------------------------------------
// A FIFO as the source: it is a stream of other programs, and whatever the
// program took from it would be lost to them.

// Why cases cannot apply to the Windows program under wine.
const char kFifoOpenUnderWine[] =
    "the Windows program can tell a pipe only by an open handle, and the "
    "open of a Linux FIFO under wine lets its waiting writer go on";

class FifoSourceTest : public SourceTest {
 protected:
  void SetUp() override {
    SourceTest::SetUp();
    ASSERT_EQ(mkfifo(PathOf("fifo").c_str(), 0644), 0);
  }
};

// A producer and a consumer of their own use the FIFO; the program must not
// take a byte from between them.
TEST_F(FifoSourceTest, ItsConsumerStillGetsEveryByte) {
  for (const char* command : {"read first 3 bytes of fifo",
                              "write last 3 bytes of fifo to out.bin"}) {
    SCOPED_TRACE(command);
    FifoEnd consumer(PathOf("fifo"), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(consumer.Get(), 0);
    FifoEnd producer(PathOf("fifo"), O_WRONLY);
    ASSERT_GE(producer.Get(), 0);
    ASSERT_EQ(write(producer.Get(), "abcdef", 6), 6);
    RunResult result = Run(Command(command, ""));
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output, Printed(OpenFailure("fifo")));
    EXPECT_EQ(consumer.Waiting(), "abcdef");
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
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  RunResult result = Run(Command("read first 3 bytes of fifo", ""));
  bool let_in = opened;
  // A reader of the test's own ends the producer's wait.
  FifoEnd consumer(PathOf("fifo"), O_RDONLY | O_NONBLOCK);
  waiting.join();
  if (producer >= 0) close(producer);
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.Output, Printed(OpenFailure("fifo")));
  EXPECT_FALSE(let_in) << "the program's open let the producer in";
}

// ---------------------------------------------------------------------------
// Files without positions. The last bytes of a file of /proc (its size is 0
// until it is read) cannot be reached by a move from its end, and a pipe
// given by name (/dev/stdin) is a FIFO: neither gives its first bytes for
// its last ones.

struct NoPositionCase {
  const char* Name;
  std::string Command;
  e2e::InputKind InputKind;
  // What the program prints, and what out.bin holds afterwards.
  Lines Expected;
  std::optional<std::string> Written;
};

class NoPositionTest : public SourceTest {
 protected:
  void ExpectRuns(const std::vector<NoPositionCase>& cases) {
    for (const NoPositionCase& test_case : cases) {
      SCOPED_TRACE(test_case.Name);
      SetUp();
      RunOptions options = Command(test_case.Command, "typed bytes\n");
      options.InputKind = test_case.InputKind;
      RunResult result = Run(options);
      EXPECT_TRUE(EndedNormally(result));
      EXPECT_EQ(result.Output, Printed(test_case.Expected));
      EXPECT_EQ(FileContent("out.bin"), test_case.Written);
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
       {"FirstOfProcFile", "write first 20 bytes of /proc/version to out.bin",
        InputKind::kFile, Done(), ProcVersionStart()}});
}

TEST_F(NoPositionTest, RefusesAPipeGivenByName) {
  if (IsWindowsProgram()) {
    GTEST_SKIP() << "wine opens /dev/stdin in its server process, where it "
                    "is the server's own standard input";
  }
  ExpectRuns({{"LastOfPipe", "write last 5 bytes of /dev/stdin to out.bin",
               InputKind::kPipe, OpenFailure("/dev/stdin"), std::nullopt},
              {"FirstOfPipe", "write first 5 bytes of /dev/stdin to out.bin",
               InputKind::kPipe, OpenFailure("/dev/stdin"), std::nullopt}});
}

}  // namespace
}  // namespace e2e
