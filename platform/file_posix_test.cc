// Tests of the POSIX file layer that only POSIX has: FIFOs and pipes, which
// are no source and take an output only with a reader, reads and writes that
// move fewer bytes than asked for, devices without data, folders, and names
// that go away. The exclusion, which each system gives in its own way, and
// the files of /proc have tests of Linux's own (linux/file_lease_test.cc,
// linux/file_test.cc).

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "test/scratch.h"
#include "test/scratch_fixtures.h"
#include "test/stream_conditions_posix.h"
#include "test/watchdog.h"

namespace {

using scratch::kHangLimit;
using scratch::Watchdog;
using std::chrono::milliseconds;

class PosixFileTest : public scratch::SourceTest {
 protected:
  // Makes a FIFO in the scratch folder.
  std::string Fifo() {
    std::string name = folder_ + "fifo";
    EXPECT_EQ(mkfifo(name.c_str(), 0666), 0) << std::strerror(errno);
    return name;
  }
};

// A lease does not keep others from removing the name; what is written to
// the file then is lost.
TEST_F(PosixFileTest, AFileWhoseNameIsRemovedHasNoName) {
  platform::FileHandle file = platform::kNoFile;
  ASSERT_TRUE(platform::CreateExclusiveForWriting(source_, &file));
  EXPECT_TRUE(platform::FileHasName(source_, file));
  ASSERT_EQ(unlink(source_.c_str()), 0);
  EXPECT_FALSE(platform::FileHasName(source_, file));
  EXPECT_TRUE(platform::CloseFile(file));
}

// Another process moves the file written as `inner/out.dat`, or its
// folder, while it is open; or the file is reached through symbolic links.
// Only a name that still leads to the file it opened has the file. Each case
// works in a folder `case` of its own, removed at its end.
TEST_F(PosixFileTest, ANameHasTheFileOnlyWhileItLeadsToIt) {
  struct Case {
    const char* Name;
    // The name the file is opened by, below `case`.
    const char* Opened;
    // What another process does then, in `case`; true when it is done.
    std::function<bool(const std::string& at)> Meanwhile;
    bool HasName;
  };
  const Case cases[] = {
      {"Kept", "inner/out.dat", [](const std::string&) { return true; }, true},
      {"FileRenamed", "inner/out.dat",
       [](const std::string& at) {
         return rename((at + "inner/out.dat").c_str(),
                       (at + "inner/moved.dat").c_str()) == 0;
       },
       false},
      {"FolderRenamed", "inner/out.dat",
       [](const std::string& at) {
         return rename((at + "inner").c_str(), (at + "moved").c_str()) == 0;
       },
       false},
      {"LinkedElsewhereAndRemoved", "inner/out.dat",
       [](const std::string& at) {
         return link((at + "inner/out.dat").c_str(),
                     (at + "elsewhere.dat").c_str()) == 0 &&
                unlink((at + "inner/out.dat").c_str()) == 0;
       },
       false},
      {"ReplacedByAnotherFile", "inner/out.dat",
       [](const std::string& at) {
         return rename((at + "other.dat").c_str(),
                       (at + "inner/out.dat").c_str()) == 0;
       },
       false},
      {"ThroughALinkedFile", "link.dat",
       [](const std::string&) { return true; }, true},
      {"ThroughALinkedFolder", "folder-link/out.dat",
       [](const std::string&) { return true; }, true}};
  const std::string at = folder_ + "case/";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    scratch::MakeFolder(at);
    scratch::MakeFolder(at + "inner");
    scratch::WriteWholeFile(at + "other.dat", "other");
    ASSERT_EQ(symlink("inner/out.dat", (at + "link.dat").c_str()), 0);
    ASSERT_EQ(symlink("inner", (at + "folder-link").c_str()), 0);
    const std::string name = at + c.Opened;
    platform::FileHandle file = platform::kNoFile;
    ASSERT_TRUE(platform::CreateExclusiveForWriting(name, &file));
    ASSERT_TRUE(c.Meanwhile(at)) << std::strerror(errno);
    EXPECT_EQ(platform::FileHasName(name, file), c.HasName);
    EXPECT_TRUE(platform::CloseFile(file));
    std::filesystem::remove_all(at);
  }
}

// A new output whose name is a symbolic link that leads nowhere is made
// through the link, as any output: the file it makes may be another
// program's to make, so it is not removed when the output is discarded.
TEST_F(PosixFileTest, ANewFileThroughALinkThatLedNowhereIsNotRemoved) {
  const std::string link = folder_ + "link.dat";
  ASSERT_EQ(symlink("target.dat", link.c_str()), 0);
  for (bool kept : {true, false}) {
    SCOPED_TRACE(kept ? "kept" : "discarded");
    platform::FileHandle file = platform::kNoFile;
    ASSERT_TRUE(platform::CreateNewFile(link, &file));
    std::size_t written = 0;
    EXPECT_TRUE(platform::WriteBytes(file, "part", 4, &written));
    if (kept) {
      EXPECT_TRUE(platform::KeepNewFile(link, file, true));
    } else {
      platform::DiscardNewFile(link, file);
    }
    EXPECT_EQ(scratch::ReadWholeFile(folder_ + "target.dat"), "part");
    EXPECT_EQ(unlink((folder_ + "target.dat").c_str()), 0);
  }
}

// A new output in a folder that cannot be one, or whose name is too long
// for the system, is refused at once: nothing is made.
TEST_F(PosixFileTest, ANewFileWhereNoneCanBeIsRefused) {
  for (const std::string& name :
       {source_ + "/new.dat", folder_ + std::string(300, 'n'),
        folder_ + "new.dat/"}) {
    SCOPED_TRACE(name);
    platform::FileHandle file = platform::kNoFile;
    EXPECT_FALSE(platform::CreateNewFile(name, &file));
    EXPECT_EQ(file, platform::kNoFile);
  }
  EXPECT_EQ(scratch::ReadWholeFile(source_), "0123456789");
}

// A FIFO's bytes belong to a stream that others share: it is no source. It
// is not even opened, since a writer that waits in its own open would then
// go on and write.
TEST_F(PosixFileTest, AFifoIsNoSourceAndLetsNoWriterGo) {
  std::string fifo = Fifo();
  std::promise<void> writer_opened;
  std::future<void> opened = writer_opened.get_future();
  std::thread writer([&] {
    int descriptor = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    writer_opened.set_value();
    if (descriptor >= 0) close(descriptor);
  });
  // Time for the writer to start waiting in its open.
  std::this_thread::sleep_for(milliseconds(100));
  platform::FileHandle file = platform::kNoFile;
  EXPECT_FALSE(platform::OpenExclusiveForReading(fifo, &file));
  EXPECT_EQ(file, platform::kNoFile);
  EXPECT_EQ(opened.wait_for(milliseconds(100)), std::future_status::timeout);
  // A reader of the test's own lets the writer go.
  scratch::Stream reader = scratch::OpenShared(fifo, scratch::Access::kRead);
  EXPECT_NE(reader, scratch::kNoStream);
  writer.join();
  if (reader != scratch::kNoStream) scratch::CloseStream(reader);
}

// Nobody reads the FIFO: the output is refused at once rather than waiting
// for a reader.
TEST_F(PosixFileTest, AFifoWithoutAReaderIsRefusedAsOutputAtOnce) {
  std::string fifo = Fifo();
  Watchdog watchdog([fifo] {
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    std::this_thread::sleep_for(milliseconds(100));
    if (reader >= 0) close(reader);
  });
  platform::FileHandle file = platform::kNoFile;
  bool created = platform::CreateExclusiveForWriting(fifo, &file);
  watchdog.Done();
  EXPECT_FALSE(created);
  if (created) {
    EXPECT_TRUE(platform::CloseFile(file));
  }
}

// With a reader, the FIFO takes the output. The open does not wait, but the
// writes do, for room: a part larger than the FIFO holds arrives whole. A
// reader that leaves makes the next write fail.
TEST_F(PosixFileTest, AFifoWithAReaderTakesTheOutput) {
  signal(SIGPIPE, SIG_IGN);
  std::string fifo = Fifo();
  scratch::Stream reader = scratch::OpenShared(fifo, scratch::Access::kRead);
  ASSERT_NE(reader, scratch::kNoStream);
  platform::FileHandle file = platform::kNoFile;
  ASSERT_TRUE(platform::CreateExclusiveForWriting(fifo, &file));
  std::string part(300000, 'x');
  std::string arrived;
  std::thread drainer([&] {
    arrived = scratch::ReadUpTo(reader, part.size());
    scratch::CloseStream(reader);
  });
  std::size_t written = 0;
  bool complete =
      platform::WriteBytes(file, part.data(), part.size(), &written);
  // The close ends the reader's wait for the rest.
  if (!complete) platform::CloseFile(file);
  drainer.join();
  ASSERT_TRUE(complete);
  EXPECT_EQ(written, part.size());
  EXPECT_EQ(arrived.size(), part.size());
  EXPECT_TRUE(platform::ExclusionHeld(file));
  EXPECT_TRUE(platform::FileHasName(fifo, file));
  EXPECT_FALSE(platform::WriteBytes(file, "y", 1, &written));
  EXPECT_TRUE(platform::CloseFile(file));
}

// A read or a write may move fewer bytes than asked for; the next one goes
// on where it stopped. A signal interrupts the write while it waits for the
// reader to make room.
TEST_F(PosixFileTest, AnInterruptedWriteGoesOnWhereItStopped) {
  scratch::CatchInterruptions();
  std::string fifo = Fifo();
  scratch::Stream reader = scratch::OpenShared(fifo, scratch::Access::kRead);
  ASSERT_NE(reader, scratch::kNoStream);
  platform::FileHandle file = platform::kNoFile;
  ASSERT_TRUE(platform::CreateExclusiveForWriting(fifo, &file));
  std::string part;
  for (int line = 0; part.size() < 300000; ++line) {
    part += std::to_string(line) + "\n";
  }
  std::string arrived;
  pthread_t writing = pthread_self();
  std::thread drainer([&] {
    scratch::Interrupt(writing, 5);
    arrived = scratch::ReadUpTo(reader, part.size());
    scratch::CloseStream(reader);
  });
  std::size_t written = 0;
  bool complete =
      platform::WriteBytes(file, part.data(), part.size(), &written);
  // The close ends the reader's wait for the rest.
  EXPECT_TRUE(platform::CloseFile(file));
  drainer.join();
  EXPECT_GT(scratch::InterruptionsCaught(), 0);
  EXPECT_TRUE(complete);
  EXPECT_EQ(written, part.size());
  EXPECT_TRUE(arrived == part) << arrived.size() << " bytes arrived";
}

using PosixTerminalFileTest = scratch::TerminalTest<PosixFileTest>;

// A terminal gives one line per read: the read of a part goes on after each
// line until it has every byte that was typed.
TEST_F(PosixTerminalFileTest, AReadOfATerminalGoesOnAfterEachLine) {
  platform::FileHandle file = platform::kNoFile;
  ASSERT_TRUE(platform::OpenExclusiveForReading(terminal_, &file));
  scratch::WriteStream(controller_, "abc\ndef\n");
  // The terminal takes the lines in on a thread of the kernel's own.
  int waiting = 0;
  for (auto deadline = std::chrono::steady_clock::now() + kHangLimit;
       std::chrono::steady_clock::now() < deadline && waiting < 8;) {
    std::this_thread::sleep_for(milliseconds(1));
    ASSERT_EQ(ioctl(static_cast<int>(file), FIONREAD, &waiting), 0);
  }
  char part[8];
  std::size_t delivered = 0;
  EXPECT_TRUE(platform::ReadBytes(file, part, sizeof part, &delivered));
  EXPECT_EQ(std::string(part, delivered), "abc\ndef\n");
  EXPECT_TRUE(platform::CloseFile(file));
}

// A device without data, such as a terminal that nobody types on, does not
// make the read wait: it fails at once. A terminal has no positions either.
TEST_F(PosixTerminalFileTest, ADeviceWithoutDataDoesNotMakeTheSourceWait) {
  platform::FileHandle file = platform::kNoFile;
  ASSERT_TRUE(platform::OpenExclusiveForReading(terminal_, &file));
  EXPECT_FALSE(platform::MoveFilePointer(file, -3, true));
  Watchdog watchdog([this] { scratch::WriteStream(controller_, "late\n"); });
  char part[8];
  std::size_t delivered = 0;
  bool read = platform::ReadBytes(file, part, sizeof part, &delivered);
  watchdog.Done();
  EXPECT_FALSE(read);
  EXPECT_EQ(delivered, 0u);
  EXPECT_TRUE(platform::CloseFile(file));
}

// Only a regular file or a disk has a length. A character device and a pipe
// have none.
TEST_F(PosixFileTest, OnlyFilesAndDisksHaveALength) {
  for (const char* name : {"/dev/zero", "/dev/null"}) {
    SCOPED_TRACE(name);
    platform::FileHandle file = platform::kNoFile;
    ASSERT_TRUE(platform::OpenExclusiveForReading(name, &file));
    std::int64_t length = -1;
    EXPECT_FALSE(platform::FileLength(file, &length));
    EXPECT_TRUE(platform::CloseFile(file));
  }
  scratch::Stream reader = scratch::kNoStream;
  scratch::Stream writer = scratch::kNoStream;
  scratch::MakePipe(&reader, &writer);
  std::int64_t length = -1;
  EXPECT_FALSE(platform::FileLength(reader, &length));
  scratch::CloseStream(reader);
  scratch::CloseStream(writer);
}

// A folder opens as a source (Windows refuses it), but gives no bytes: the
// read fails.
TEST_F(PosixFileTest, AFolderAsASourceGivesNoBytes) {
  scratch::MakeFolder(folder_ + "folder");
  platform::FileHandle file = platform::kNoFile;
  ASSERT_TRUE(platform::OpenExclusiveForReading(folder_ + "folder", &file));
  char part[4];
  std::size_t delivered = 0;
  EXPECT_FALSE(platform::ReadBytes(file, part, sizeof part, &delivered));
  EXPECT_TRUE(platform::CloseFile(file));
}

}  // namespace
