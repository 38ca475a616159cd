// Tests of the file layer on real files, the same on every system: the
// exclusion, 64-bit positions, refused moves, short reads, names that must
// open nothing, and the output's content when it is refused or created.

#include "platform/file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/file_search.h"
#include "test/scratch.h"
#include "test/scratch_fixtures.h"

namespace {

class FileTest : public scratch::SourceTest {
 protected:
  // Opens the source, moves as told and reads `count` bytes. `moved` tells
  // whether the move was made.
  std::string ReadPart(std::int64_t distance, bool from_end, std::size_t count,
                       bool* read, bool* moved = nullptr) {
    platform::FileHandle file = platform::kNoFile;
    EXPECT_TRUE(platform::OpenExclusiveForReading(source_, &file));
    bool made = platform::MoveFilePointer(file, distance, from_end);
    if (moved != nullptr) *moved = made;
    std::string part(count, '?');
    std::size_t delivered = count + 1;
    *read = platform::ReadBytes(file, &part[0], count, &delivered);
    EXPECT_TRUE(platform::CloseFile(file));
    part.resize(delivered <= count ? delivered : 0);
    return part;
  }
};

// The tests of the exclusion itself, which a POSIX file system without
// leases cannot give.
using FileExclusionTest = scratch::ExclusionTest<FileTest>;

TEST_F(FileTest, ReadsFromTheStartOrTheEnd) {
  struct Case {
    std::int64_t Distance;
    bool FromEnd;
    std::size_t Count;
    bool Moved;
    std::string Part;
  };
  for (const Case& c : {
           Case{0, false, 3, true, "012"},
           Case{4, false, 3, true, "456"},
           Case{-3, true, 3, true, "789"},
           Case{-10, true, 10, true, "0123456789"},
           Case{0, false, 10, true, "0123456789"},
           // Short reads: the file ends before the part does.
           Case{0, false, 11, true, "0123456789"},
           Case{8, false, 5, true, "89"},
           Case{0, true, 4, true, ""},
           // A move before the start is refused; the position stays at 0.
           Case{-11, true, 11, false, "0123456789"},
           Case{-1, false, 2, false, "01"},
       }) {
    SCOPED_TRACE(std::to_string(c.Distance) +
                 (c.FromEnd ? " from the end" : "") + ", " +
                 std::to_string(c.Count) + " bytes");
    bool read = false;
    bool moved = !c.Moved;
    EXPECT_EQ(ReadPart(c.Distance, c.FromEnd, c.Count, &read, &moved), c.Part);
    EXPECT_TRUE(read);
    EXPECT_EQ(moved, c.Moved);
  }
}

TEST_F(FileTest, ARefusedMoveLeavesThePositionWhereItWas) {
  platform::FileHandle file = platform::kNoFile;
  ASSERT_TRUE(platform::OpenExclusiveForReading(source_, &file));
  EXPECT_TRUE(platform::MoveFilePointer(file, 6, false));
  EXPECT_FALSE(platform::MoveFilePointer(file, -20, true));
  char part[2] = {};
  std::size_t delivered = 0;
  EXPECT_TRUE(platform::ReadBytes(file, part, 2, &delivered));
  EXPECT_EQ(std::string(part, delivered), "67");
  EXPECT_TRUE(platform::CloseFile(file));
}

TEST_F(FileTest, AReadOfNothingNeedsNoBuffer) {
  platform::FileHandle file = platform::kNoFile;
  ASSERT_TRUE(platform::OpenExclusiveForReading(source_, &file));
  EXPECT_TRUE(platform::MoveFilePointer(file, 0, true));
  std::size_t delivered = 1;
  EXPECT_TRUE(platform::ReadBytes(file, nullptr, 0, &delivered));
  EXPECT_EQ(delivered, 0u);
  EXPECT_TRUE(platform::CloseFile(file));
}

// A position past the end is a move like any other, and reads nothing. On
// Windows, the low half of this one is 0xFFFFFFFF, the value that also
// stands for a refused move.
TEST_F(FileTest, APositionThatLooksLikeARefusalIsAMove) {
  platform::FileHandle file = platform::kNoFile;
  ASSERT_TRUE(platform::OpenExclusiveForReading(source_, &file));
  EXPECT_TRUE(platform::MoveFilePointer(file, 0xFFFFFFFF, false));
  char byte = 0;
  std::size_t delivered = 1;
  EXPECT_TRUE(platform::ReadBytes(file, &byte, 1, &delivered));
  EXPECT_EQ(delivered, 0u);
  EXPECT_TRUE(platform::CloseFile(file));
}

// The distance crosses 4 GiB, so its high half matters. The file is sparse
// where the system allows it.
TEST_F(FileTest, PositionsBeyondFourGibibytes) {
  const std::int64_t kFar = (std::int64_t{1} << 32) + 5;
  scratch::WriteAt(source_, kFar, "tail");
  bool read = false;
  EXPECT_EQ(ReadPart(-4, true, 4, &read), "tail");
  EXPECT_EQ(ReadPart(kFar - 2, false, 6, &read), std::string("\0\0tail", 6));
  EXPECT_EQ(ReadPart(-static_cast<std::int64_t>(kFar) - 4, true, 3, &read),
            "012");
}

// The length counts every byte, also beyond 4 GiB, and reading the length
// does not move the position.
TEST_F(FileTest, AFileHasItsLengthAndStaysWhereItStood) {
  scratch::WriteAt(source_, (std::int64_t{1} << 32) + 5, "tail");
  platform::FileHandle file = platform::kNoFile;
  ASSERT_TRUE(platform::OpenExclusiveForReading(source_, &file));
  ASSERT_TRUE(platform::MoveFilePointer(file, 3, false));
  std::int64_t length = 0;
  EXPECT_TRUE(platform::FileLength(file, &length));
  EXPECT_EQ(length, (std::int64_t{1} << 32) + 9);
  char byte = 0;
  std::size_t delivered = 0;
  EXPECT_TRUE(platform::ReadBytes(file, &byte, 1, &delivered));
  EXPECT_EQ(byte, '3');
  EXPECT_TRUE(platform::CloseFile(file));
}

// An output that is not wanted after all is removed only when this run made
// it: a file that was there keeps its name, and what it holds by then.
TEST_F(FileTest, ADiscardedOutputIsRemovedOnlyIfItWasNew) {
  for (bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "existed" : "new");
    const std::string name = folder_ + (existed ? "old.dat" : "new.dat");
    if (existed) scratch::WriteWholeFile(name, "old");
    platform::FileHandle file = platform::kNoFile;
    ASSERT_TRUE(platform::CreateExclusiveForWriting(name, &file));
    std::size_t written = 0;
    EXPECT_TRUE(platform::WriteBytes(file, "part", 4, &written));
    platform::DiscardNewFile(name, file);
    platform::FileEntry entry;
    EXPECT_EQ(platform::FindFileEntry(name, &entry),
              existed ? platform::Lookup::kFound : platform::Lookup::kNotFound);
    // The discarded descriptor is closed: a new open of the file succeeds.
    if (existed) {
      EXPECT_EQ(scratch::ReadWholeFile(name), "part");
      EXPECT_TRUE(scratch::OpensElsewhere(name, scratch::Access::kWrite));
    }
  }
}

// A new output stands under its name, with the part, once it is kept, and
// is closed then.
TEST_F(FileTest, ANewFileStandsUnderItsNameOnceKept) {
  const std::string name = folder_ + "new.dat";
  platform::FileHandle file = platform::kNoFile;
  ASSERT_TRUE(platform::CreateNewFile(name, &file));
  std::size_t written = 0;
  EXPECT_TRUE(platform::WriteBytes(file, "ab\0\r\n", 5, &written));
  EXPECT_TRUE(platform::KeepNewFile(name, file, true));
  EXPECT_EQ(scratch::ReadWholeFile(name), std::string("ab\0\r\n", 5));
  EXPECT_TRUE(scratch::OpensElsewhere(name, scratch::Access::kReadWrite));
}

// A new output that is discarded is gone. One whose write failed is left as
// a failed write leaves a file: gone where it had no name while it was
// written (an unnamed file), with what was stored where it had one.
TEST_F(FileTest, ANewFileThatIsNotKeptIsNotLeftAsIfWhole) {
  for (bool discarded : {true, false}) {
    SCOPED_TRACE(discarded ? "discarded" : "incomplete");
    const std::string name = folder_ + "new.dat";
    platform::FileHandle file = platform::kNoFile;
    ASSERT_TRUE(platform::CreateNewFile(name, &file));
    std::size_t written = 0;
    EXPECT_TRUE(platform::WriteBytes(file, "part", 4, &written));
    platform::FileEntry entry;
    bool named =
        platform::FindFileEntry(name, &entry) == platform::Lookup::kFound;
    if (discarded) {
      platform::DiscardNewFile(name, file);
    } else {
      EXPECT_FALSE(platform::KeepNewFile(name, file, false));
    }
    bool left = !discarded && named;
    EXPECT_EQ(platform::FindFileEntry(name, &entry),
              left ? platform::Lookup::kFound : platform::Lookup::kNotFound);
    if (left) {
      EXPECT_EQ(scratch::ReadWholeFile(name), "part");
      EXPECT_TRUE(scratch::OpensElsewhere(name, scratch::Access::kWrite));
    }
  }
}

// A name that some file or folder has is no new output: it is refused, and
// the file keeps its content.
TEST_F(FileTest, ANameThatIsTakenIsNoNewFile) {
  scratch::MakeFolder(folder_ + "folder");
  for (const std::string& name : {source_, folder_ + "folder"}) {
    SCOPED_TRACE(name);
    platform::FileHandle file = platform::kNoFile;
    EXPECT_FALSE(platform::CreateNewFile(name, &file));
    EXPECT_EQ(file, platform::kNoFile);
  }
  EXPECT_EQ(scratch::ReadWholeFile(source_), "0123456789");
}

// While the program holds the file, whether as its source or as its output,
// no other opener gets in, nor a second open of the program's own. Once it
// is closed, others may open it again.
TEST_F(FileExclusionTest, AHeldFileIsRefusedToEveryOtherOpener) {
  for (bool output : {false, true}) {
    SCOPED_TRACE(output ? "output" : "source");
    platform::FileHandle file = platform::kNoFile;
    ASSERT_TRUE(OpenHeld(output, &file));
    EXPECT_FALSE(scratch::OpensElsewhere(source_, scratch::Access::kRead));
    EXPECT_FALSE(scratch::OpensElsewhere(source_, scratch::Access::kWrite));
    platform::FileHandle second = platform::kNoFile;
    EXPECT_FALSE(platform::OpenExclusiveForReading(source_, &second));
    EXPECT_FALSE(platform::CreateExclusiveForWriting(source_, &second));
    EXPECT_EQ(second, platform::kNoFile);
    EXPECT_TRUE(platform::CloseFile(file));
    EXPECT_TRUE(scratch::OpensElsewhere(source_, scratch::Access::kReadWrite));
  }
}

// Another program has the file open: both opens are refused, and the file
// keeps its content, whatever that program may do with it.
TEST_F(FileExclusionTest, AFileOpenElsewhereIsRefusedAndKeepsItsContent) {
  for (scratch::Access access :
       {scratch::Access::kRead, scratch::Access::kWrite}) {
    SCOPED_TRACE(access == scratch::Access::kRead ? "reader" : "writer");
    scratch::Stream other = scratch::OpenShared(source_, access);
    ASSERT_NE(other, scratch::kNoStream);
    platform::FileHandle file = platform::kNoFile;
    EXPECT_FALSE(platform::OpenExclusiveForReading(source_, &file));
    EXPECT_FALSE(platform::CreateExclusiveForWriting(source_, &file));
    EXPECT_EQ(file, platform::kNoFile);
    scratch::CloseStream(other);
    EXPECT_EQ(scratch::ReadWholeFile(source_), "0123456789");
  }
}

TEST_F(FileTest, CreatingEmptiesAnExistingFileAndWritesThePart) {
  for (const std::string& name : {source_, folder_ + "new.dat"}) {
    SCOPED_TRACE(name);
    platform::FileHandle file = platform::kNoFile;
    ASSERT_TRUE(platform::CreateExclusiveForWriting(name, &file));
    std::size_t written = 0;
    EXPECT_TRUE(platform::WriteBytes(file, "ab\0\r\n", 5, &written));
    EXPECT_EQ(written, 5u);
    EXPECT_TRUE(platform::CloseFile(file));
    EXPECT_EQ(scratch::ReadWholeFile(name), std::string("ab\0\r\n", 5));
  }
}

TEST_F(FileTest, AnEmptyPartLeavesAnEmptyFile) {
  platform::FileHandle file = platform::kNoFile;
  ASSERT_TRUE(platform::CreateExclusiveForWriting(source_, &file));
  std::size_t written = 1;
  EXPECT_TRUE(platform::WriteBytes(file, nullptr, 0, &written));
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(platform::CloseFile(file));
  EXPECT_EQ(scratch::ReadWholeFile(source_), "");
}

// The null device is no file to empty: it takes the part and keeps nothing.
TEST_F(FileTest, TheNullDeviceTakesTheOutput) {
  platform::FileHandle file = platform::kNoFile;
  ASSERT_TRUE(
      platform::CreateExclusiveForWriting(scratch::NullDevice(), &file));
  std::size_t written = 0;
  EXPECT_TRUE(platform::WriteBytes(file, "abc", 3, &written));
  EXPECT_EQ(written, 3u);
  EXPECT_TRUE(platform::ExclusionHeld(file));
  EXPECT_TRUE(platform::FileHasName(scratch::NullDevice(), file));
  EXPECT_TRUE(platform::CloseFile(file));
}

TEST_F(FileTest, AWriteToAFileOpenForReadingFails) {
  platform::FileHandle file = platform::kNoFile;
  ASSERT_TRUE(platform::OpenExclusiveForReading(source_, &file));
  std::size_t written = 1;
  EXPECT_FALSE(platform::WriteBytes(file, "x", 1, &written));
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(platform::CloseFile(file));
  EXPECT_EQ(scratch::ReadWholeFile(source_), "0123456789");
}

// A missing file is created as an output, and a folder is opened as a
// source on POSIX, where only the read fails (see the tests of each system).
TEST_F(FileTest, NamesThatDenoteNoFileOpenNothing) {
  scratch::MakeFolder(folder_ + "folder");
  struct Case {
    std::string Name;
    bool AsSource;
    bool AsOutput;
  };
  for (const Case& c : {
           Case{std::string(), true, true},
           Case{folder_ + "missing.dat", true, false},
           Case{folder_ + "folder", false, true},
           Case{folder_ + "no folder/new.dat", true, true},
           // Cut at the NUL byte, this would be the source.
           Case{source_ + std::string("\0.other", 7), true, true},
       }) {
    SCOPED_TRACE(c.Name);
    platform::FileHandle file = platform::kNoFile;
    if (c.AsSource) {
      EXPECT_FALSE(platform::OpenExclusiveForReading(c.Name, &file));
      EXPECT_EQ(file, platform::kNoFile);
    }
    if (c.AsOutput) {
      EXPECT_FALSE(platform::CreateExclusiveForWriting(c.Name, &file));
      EXPECT_FALSE(platform::CreateNewFile(c.Name, &file));
      EXPECT_EQ(file, platform::kNoFile);
    }
  }
  EXPECT_EQ(scratch::ReadWholeFile(source_), "0123456789");
}

}  // namespace
