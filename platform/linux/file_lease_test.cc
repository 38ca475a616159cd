// Tests of the exclusion of files on Linux, the write lease: what a refused
// lease means, for every error that the kernel gives F_SETLEASE on the
// network file systems and on local ones, and when a break of the lease is
// a loss (tables over the pure decisions; the preloaded network share of the
// end-to-end tests stands for the wiring alone), the signals of a break as
// the start of the program readies them, and the leases themselves: that
// the source and the output hold one, that another opener's lease
// refuses them at once, that an opener that leaves within a moment only
// delays them, what the layer remembers of them, and that another opener's
// break is a loss only once the break time has passed, under a break time
// lowered to a second.
//
// The tests take leases as another program would, on descriptors of their
// own: the kernel tells openers apart by their open file, not by their
// process.

#include "platform/linux/file_lease.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/console.h"
#include "platform/file.h"
#include "test/lease_break_time.h"
#include "test/scratch.h"
#include "test/scratch_fixtures.h"
#include "test/watchdog.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct FileSystem {
  const char* Name;
  std::uint32_t Type;
  bool IsShare;
};

// Every network file system that the layer knows, and local ones beside
// them: those of disks, of memory, of containers, and FUSE, whose leases
// are the kernel's own.
constexpr FileSystem kFileSystems[] = {
    {"NFS", NFS_SUPER_MAGIC, true},
    {"SMB2", SMB2_SUPER_MAGIC, true},
    {"CIFS", CIFS_SUPER_MAGIC, true},
    {"SMB", SMB_SUPER_MAGIC, true},
    {"9p", V9FS_MAGIC, true},
    {"Ceph", CEPH_SUPER_MAGIC, true},
    {"OpenAFS", AFS_SUPER_MAGIC, true},
    {"kAFS", AFS_FS_MAGIC, true},
    {"ext4", EXT4_SUPER_MAGIC, false},
    {"XFS", XFS_SUPER_MAGIC, false},
    {"btrfs", BTRFS_SUPER_MAGIC, false},
    {"tmpfs", TMPFS_MAGIC, false},
    {"overlayfs", OVERLAYFS_SUPER_MAGIC, false},
    {"FUSE", FUSE_SUPER_MAGIC, false},
    {"unknown", platform::kUnknownFileSystem, false},
};

TEST(LeaseDecisionTest, OnlyTheNetworkFileSystemsAreShares) {
  for (const FileSystem& system : kFileSystems) {
    SCOPED_TRACE(system.Name);
    EXPECT_EQ(platform::IsNetworkFileSystem(system.Type), system.IsShare);
  }
}

// Only EAGAIN (EWOULDBLOCK) says that another descriptor of the file is
// open; every other error says that the file cannot have a lease.
TEST(LeaseDecisionTest, OnlyEagainMeansThatTheFileIsOpenElsewhere) {
  struct Case {
    const char* Name;
    int Error;
    bool Elsewhere;
  };
  for (const Case& c :
       {Case{"EAGAIN", EAGAIN, true}, Case{"EWOULDBLOCK", EWOULDBLOCK, true},
        Case{"EACCES", EACCES, false}, Case{"EINVAL", EINVAL, false},
        Case{"ENOLCK", ENOLCK, false}, Case{"EBADF", EBADF, false},
        Case{"no error", 0, false}}) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(platform::HeldElsewhere(c.Error), c.Elsewhere);
  }
}

// The decision, case by case: a file is used without a lease unless the
// kernel refused it as open elsewhere on a file system that is no share.
// The kernel gives EAGAIN for another opener, EACCES for a file of another
// owner, EINVAL for a device or a file system without leases, and ENOLCK
// when it has no memory for the lease.
TEST(LeaseDecisionTest,
     AFileIsUsedWithoutALeaseUnlessItIsOpenElsewhereLocally) {
  // Whether a file on a local file system is used after the refusal; on a
  // share it is used after every one.
  struct Refusal {
    const char* Name;
    int Error;
    bool UsedLocally;
  };
  for (const Refusal& refusal :
       {Refusal{"EAGAIN", EAGAIN, false}, Refusal{"EACCES", EACCES, true},
        Refusal{"EINVAL", EINVAL, true}, Refusal{"ENOLCK", ENOLCK, true}}) {
    for (const FileSystem& system : kFileSystems) {
      SCOPED_TRACE(std::string(refusal.Name) + " on " + system.Name);
      EXPECT_EQ(platform::UsableWithoutLease(refusal.Error, system.Type),
                system.IsShare || refusal.UsedLocally);
    }
  }
}

// The decision of a break, case by case: the lease that F_GETLEASE answered
// (the type that it is being broken to while a break runs), the seconds
// since the break began, and the break time that /proc gave. The time since
// the break counts only for a writer's break, and the exclusion is counted
// as lost kBreakMargin (a quarter of a second) before the kernel can let
// the writer in.
TEST(LeaseDecisionTest, AWritersBreakIsALossOnlyOnceTheBreakTimeCanHavePassed) {
  constexpr int kUnread = platform::kUnreadBreakTime;
  struct Case {
    const char* Name;
    int Lease;
    double Since;
    int BreakTime;
    bool Holds;
  };
  for (const Case& c : {
           Case{"no break", F_WRLCK, 0, 45, true},
           Case{"no break, a time that does not count", F_WRLCK, 3600, 45,
                true},
           Case{"no break, the break time unread", F_WRLCK, 0, kUnread, true},
           Case{"a reader's break", F_RDLCK, 0, 45, true},
           Case{"a reader's break, past the break time", F_RDLCK, 3600, 45,
                true},
           Case{"a writer's break, as it begins", F_UNLCK, 0, 45, true},
           Case{"a writer's break, before the margin", F_UNLCK, 44.74, 45,
                true},
           Case{"a writer's break, at the margin", F_UNLCK, 44.75, 45, false},
           Case{"a writer's break, at the break time", F_UNLCK, 45, 45, false},
           Case{"a writer's break, long past it", F_UNLCK, 3600, 45, false},
           Case{"a break time of 1, before the margin", F_UNLCK, 0.74, 1, true},
           Case{"a break time of 1, at the margin", F_UNLCK, 0.75, 1, false},
           Case{"the break time unread", F_UNLCK, 0, kUnread, false},
           Case{"a break time of 0", F_UNLCK, 0, 0, false},
           Case{"F_GETLEASE failed", -1, 0, 45, false},
       }) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(platform::ExclusionHolds(c.Lease, c.Since, c.BreakTime), c.Holds);
  }
}

// The tests of the leases themselves, which a file system without them
// cannot give.
class LeaseFileTest : public scratch::SourceTest {
 protected:
  // The lease that the descriptor holds: F_RDLCK, F_WRLCK or F_UNLCK.
  static int LeaseOf(platform::FileHandle file) {
    return fcntl(static_cast<int>(file), F_GETLEASE);
  }

  // Opens source.dat as OpenHeld does, while another opener has it open and
  // closes it 20 milliseconds later, as an on-access scanner does once it
  // has let the open go on: the lease is taken on a retry.
  bool OpenAfterALeavingOpener(bool output, platform::FileHandle* file) {
    scratch::Stream other =
        scratch::OpenShared(source_, scratch::Access::kRead);
    EXPECT_NE(other, scratch::kNoStream);
    std::thread leaving([other] {
      std::this_thread::sleep_for(milliseconds(20));
      scratch::CloseStream(other);
    });
    bool opened = OpenHeld(output, file);
    leaving.join();
    return opened;
  }
};

using LeaseTest = scratch::ExclusionTest<LeaseFileTest>;

// The program readies its leases at its start (StartConsoleProgram): SIGIO,
// by which the kernel tells a holder of a break where the lease's own signal
// is not in place, is ignored, and the break signal gets its handler, which
// is told the descriptor (SA_SIGINFO) and lets the interrupted call go on
// (SA_RESTART). Both are left as the start leaves them, as the set-up of
// every case of a lease leaves them too.
TEST(LeaseStartTest, IgnoresSigioAndCatchesTheBreakSignal) {
  struct sigaction standard = {};
  standard.sa_handler = SIG_DFL;
  ASSERT_EQ(sigaction(SIGIO, &standard, nullptr), 0);
  ASSERT_EQ(sigaction(SIGRTMIN, &standard, nullptr), 0);
  platform::StartConsoleProgram();
  struct sigaction sigio = {};
  struct sigaction break_signal = {};
  ASSERT_EQ(sigaction(SIGIO, nullptr, &sigio), 0);
  ASSERT_EQ(sigaction(SIGRTMIN, nullptr, &break_signal), 0);
  EXPECT_EQ(sigio.sa_handler, SIG_IGN);
  EXPECT_EQ(break_signal.sa_flags & (SA_SIGINFO | SA_RESTART),
            SA_SIGINFO | SA_RESTART);
  EXPECT_NE(break_signal.sa_sigaction, nullptr);
}

TEST_F(LeaseTest, TheSourceAndTheOutputHoldAWriteLease) {
  for (bool output : {false, true}) {
    SCOPED_TRACE(output ? "output" : "source");
    platform::FileHandle file = platform::kNoFile;
    ASSERT_TRUE(OpenHeld(output, &file));
    EXPECT_EQ(LeaseOf(file), F_WRLCK);
    EXPECT_TRUE(platform::ExclusionHeld(file));
    EXPECT_TRUE(platform::CloseFile(file));
  }
}

// A lease of another opener makes the open fail at once, where a blocking
// open would wait for the kernel to take the lease back (lease-break-time,
// 45 seconds by default). An open that waits is let go after kHangLimit, by
// the other opener's close, and then fails the test. The file keeps its
// content.
TEST_F(LeaseTest, ALeaseOfAnotherOpenerRefusesTheOpenAtOnce) {
  struct Case {
    const char* Name;
    int Lease;
    bool Output;
  };
  for (const Case& c : {
           Case{"write lease, source", F_WRLCK, false},
           Case{"write lease, output", F_WRLCK, true},
           Case{"read lease, output", F_RDLCK, true},
       }) {
    SCOPED_TRACE(c.Name);
    scratch::Stream other =
        scratch::OpenShared(source_, scratch::Access::kRead);
    ASSERT_NE(other, scratch::kNoStream);
    ASSERT_EQ(fcntl(static_cast<int>(other), F_SETLEASE, c.Lease), 0)
        << std::strerror(errno);
    scratch::Watchdog watchdog([&other] {
      scratch::CloseStream(other);
      other = scratch::kNoStream;
    });
    platform::FileHandle file = platform::kNoFile;
    bool opened = c.Output ? platform::CreateExclusiveForWriting(source_, &file)
                           : platform::OpenExclusiveForReading(source_, &file);
    watchdog.Done();
    EXPECT_FALSE(opened);
    if (opened) {
      EXPECT_TRUE(platform::CloseFile(file));
    }
    if (other != scratch::kNoStream) scratch::CloseStream(other);
    EXPECT_EQ(scratch::ReadWholeFile(source_), "0123456789");
  }
}

// Another opener that closes the file a moment after the program opened it,
// as an on-access scanner does once it has let the open go on, only delays
// the lease: the file is used under it.
TEST_F(LeaseTest, AnOpenerThatLeavesWithinAMomentOnlyDelaysTheLease) {
  for (bool output : {false, true}) {
    SCOPED_TRACE(output ? "output" : "source");
    platform::FileHandle file = platform::kNoFile;
    ASSERT_TRUE(OpenAfterALeavingOpener(output, &file));
    EXPECT_EQ(LeaseOf(file), F_WRLCK);
    EXPECT_TRUE(platform::CloseFile(file));
  }
}

// Another opener that keeps the file open is still refused, and soon: the
// lease is not asked for again for long.
TEST_F(LeaseTest, AnOpenerThatStaysIsRefusedWithinASecond) {
  for (bool output : {false, true}) {
    SCOPED_TRACE(output ? "output" : "source");
    scratch::Stream other =
        scratch::OpenShared(source_, scratch::Access::kRead);
    ASSERT_NE(other, scratch::kNoStream);
    const auto start = std::chrono::steady_clock::now();
    platform::FileHandle file = platform::kNoFile;
    bool opened = OpenHeld(output, &file);
    const auto took = std::chrono::steady_clock::now() - start;
    scratch::CloseStream(other);
    EXPECT_FALSE(opened);
    if (opened) {
      EXPECT_TRUE(platform::CloseFile(file));
    }
    EXPECT_LT(took, seconds(1));
    EXPECT_EQ(scratch::ReadWholeFile(source_), "0123456789");
  }
}

// The output is emptied only once its lease is held: a file that another
// program has open is refused with its content (FileExclusionTest), and one
// that is the program's alone is emptied under the lease.
TEST_F(LeaseTest, AnOutputIsEmptiedUnderItsLease) {
  platform::FileHandle file = platform::kNoFile;
  ASSERT_TRUE(platform::CreateExclusiveForWriting(source_, &file));
  EXPECT_EQ(LeaseOf(file), F_WRLCK);
  struct stat status;
  ASSERT_EQ(fstat(static_cast<int>(file), &status), 0);
  EXPECT_EQ(status.st_size, 0);
  EXPECT_TRUE(platform::CloseFile(file));
}

// Another opener's open begins the break of the lease; a non-blocking one,
// as OpensElsewhere makes, begins it as a blocking one would, without
// waiting for it. A reader's has the lease turned into a read lease, which
// keeps every writer out for good. A writer's is no loss while the kernel
// keeps the writer waiting, until the break time (1 second here) has passed
// since the break began, and a loss after it. A lease taken on a retry,
// after an opener that left within a moment, is watched as any other.
TEST_F(LeaseTest, ABreakIsALossOnlyOnceTheBreakTimeHasPassed) {
  scratch::LeaseBreakTime break_time(1);
  if (!break_time.Failure().empty()) GTEST_SKIP() << break_time.Failure();
  struct Case {
    const char* Name;
    bool Output;
    bool Retry;
    scratch::Access Opener;
    bool HeldAfterTheBreakTime;
  };
  for (const Case& c : {
           Case{"writer, source", false, false, scratch::Access::kWrite, false},
           Case{"writer, output", true, false, scratch::Access::kWrite, false},
           Case{"writer, source taken on a retry", false, true,
                scratch::Access::kWrite, false},
           Case{"writer, output taken on a retry", true, true,
                scratch::Access::kWrite, false},
           Case{"reader, source", false, false, scratch::Access::kRead, true},
           Case{"reader, output", true, false, scratch::Access::kRead, true},
       }) {
    SCOPED_TRACE(c.Name);
    platform::FileHandle file = platform::kNoFile;
    ASSERT_TRUE(c.Retry ? OpenAfterALeavingOpener(c.Output, &file)
                        : OpenHeld(c.Output, &file));
    EXPECT_FALSE(scratch::OpensElsewhere(source_, c.Opener));
    EXPECT_TRUE(platform::ExclusionHeld(file)) << "as the break begins";
    std::this_thread::sleep_for(milliseconds(1100));
    EXPECT_EQ(platform::ExclusionHeld(file), c.HeldAfterTheBreakTime)
        << "after the break time";
    EXPECT_TRUE(platform::CloseFile(file));
  }
}

// A writer's break that follows a reader's is timed from its own beginning,
// which a look at the read lease in between shows to be later: a writer
// that comes 0.6 seconds after a reader waits until 1.6 seconds, and the
// exclusion still holds at 0.9 seconds, where a break timed from the reader
// would be a loss.
TEST_F(LeaseTest, AWritersBreakAfterAReadersIsTimedFromItsOwnBeginning) {
  scratch::LeaseBreakTime break_time(1);
  if (!break_time.Failure().empty()) GTEST_SKIP() << break_time.Failure();
  platform::FileHandle file = platform::kNoFile;
  ASSERT_TRUE(OpenHeld(false, &file));
  EXPECT_FALSE(scratch::OpensElsewhere(source_, scratch::Access::kRead));
  std::this_thread::sleep_for(milliseconds(600));
  EXPECT_TRUE(platform::ExclusionHeld(file)) << "during the reader's break";
  EXPECT_FALSE(scratch::OpensElsewhere(source_, scratch::Access::kWrite));
  std::this_thread::sleep_for(milliseconds(300));
  EXPECT_TRUE(platform::ExclusionHeld(file))
      << "0.9 seconds after the reader, 0.3 after the writer";
  std::this_thread::sleep_for(milliseconds(800));
  EXPECT_FALSE(platform::ExclusionHeld(file)) << "after the writer's break";
  EXPECT_TRUE(platform::CloseFile(file));
}

// The layer remembers four leases at a time. An open that would hold a fifth
// is refused rather than used with a lease that nobody would ask about, and
// a close makes room again.
TEST_F(LeaseTest, LeasesAreRememberedUntilTheClose) {
  std::vector<platform::FileHandle> files;
  for (int index = 0; index < 4; ++index) {
    std::string name = folder_ + "file" + std::to_string(index);
    scratch::WriteWholeFile(name, "x");
    platform::FileHandle file = platform::kNoFile;
    ASSERT_TRUE(platform::OpenExclusiveForReading(name, &file));
    files.push_back(file);
  }
  platform::FileHandle fifth = platform::kNoFile;
  EXPECT_FALSE(platform::OpenExclusiveForReading(source_, &fifth));
  EXPECT_TRUE(scratch::OpensElsewhere(source_, scratch::Access::kRead));
  EXPECT_TRUE(platform::CloseFile(files.back()));
  files.pop_back();
  EXPECT_TRUE(platform::OpenExclusiveForReading(source_, &fifth));
  files.push_back(fifth);
  for (platform::FileHandle file : files) {
    EXPECT_TRUE(platform::CloseFile(file));
  }
}

// A closed descriptor's number comes back with the next open. A device,
// which has no lease, must not be taken for the leased file that had the
// number before.
TEST_F(LeaseTest, ADescriptorOfAClosedFileHoldsNoLease) {
  platform::FileHandle leased = platform::kNoFile;
  ASSERT_TRUE(platform::OpenExclusiveForReading(source_, &leased));
  EXPECT_TRUE(platform::CloseFile(leased));
  platform::FileHandle device = platform::kNoFile;
  ASSERT_TRUE(platform::CreateExclusiveForWriting("/dev/null", &device));
  ASSERT_EQ(device, leased) << "the number did not come back";
  EXPECT_TRUE(platform::ExclusionHeld(device));
  EXPECT_TRUE(platform::CloseFile(device));
}

}  // namespace
