// Tests of the Windows file layer on real files: the exclusion that share
// mode 0 gives, 64-bit positions, refused moves, short reads, names that
// must open nothing, and pipes, which are no source and take an output.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <string>

#include "platform/file.h"
#include "test/win32_scratch.h"

namespace {

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = scratch::FreshFolder();
    source_ = folder_ + "source.dat";
    scratch::WriteWholeFile(source_, "0123456789");
  }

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

  void TearDown() override { scratch::RemoveFolder(); }

  std::string folder_;
  std::string source_;
};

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
  bool read = false;
  EXPECT_EQ(ReadPart(0, true, 0, &read), "");
  EXPECT_TRUE(read);
}

// A position whose low half is 0xFFFFFFFF, the value that also stands for a
// refused move, is a move like any other.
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
  HANDLE large = CreateFileA(source_.c_str(), GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(large, INVALID_HANDLE_VALUE);
  LARGE_INTEGER position;
  position.QuadPart = kFar;
  ASSERT_NE(SetFilePointerEx(large, position, nullptr, FILE_BEGIN), 0);
  DWORD written = 0;
  ASSERT_NE(WriteFile(large, "tail", 4, &written, nullptr), 0);
  ASSERT_NE(CloseHandle(large), 0);

  bool read = false;
  EXPECT_EQ(ReadPart(-4, true, 4, &read), "tail");
  EXPECT_EQ(ReadPart(kFar - 2, false, 6, &read), std::string("\0\0tail", 6));
  EXPECT_EQ(ReadPart(-static_cast<std::int64_t>(kFar) - 4, true, 3, &read),
            "012");
  EXPECT_TRUE(DeleteFileA(source_.c_str()) != 0);
}

TEST_F(FileTest, AnOpenFileIsHeldWithoutSharing) {
  platform::FileHandle file = platform::kNoFile;
  ASSERT_TRUE(platform::OpenExclusiveForReading(source_, &file));
  for (DWORD access :
       {DWORD{GENERIC_READ}, DWORD{GENERIC_WRITE}, DWORD{DELETE}}) {
    SCOPED_TRACE(access);
    HANDLE other = scratch::OpenShared(source_, access);
    EXPECT_EQ(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  }
  platform::FileHandle second = platform::kNoFile;
  EXPECT_FALSE(platform::OpenExclusiveForReading(source_, &second));
  EXPECT_FALSE(platform::CreateExclusiveForWriting(source_, &second));
  EXPECT_EQ(second, platform::kNoFile);
  EXPECT_TRUE(platform::CloseFile(file));

  HANDLE other = scratch::OpenShared(source_, GENERIC_READ);
  EXPECT_NE(other, INVALID_HANDLE_VALUE);
  EXPECT_NE(CloseHandle(other), 0);
}

// Share mode 0 keeps the exclusion and the name until the close: nobody can
// delete the file meanwhile.
TEST_F(FileTest, AnOpenFileKeepsItsExclusionAndItsName) {
  platform::FileHandle file = platform::kNoFile;
  ASSERT_TRUE(platform::CreateExclusiveForWriting(source_, &file));
  EXPECT_TRUE(platform::ExclusionHeld(file));
  EXPECT_TRUE(platform::FileHasName(file));
  EXPECT_EQ(DeleteFileA(source_.c_str()), 0);
  EXPECT_TRUE(platform::FileHasName(file));
  EXPECT_TRUE(platform::CloseFile(file));
}

TEST_F(FileTest, AFileOpenElsewhereIsRefusedAndKeepsItsContent) {
  HANDLE other = scratch::OpenShared(source_, GENERIC_READ);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  platform::FileHandle file = platform::kNoFile;
  EXPECT_FALSE(platform::OpenExclusiveForReading(source_, &file));
  EXPECT_FALSE(platform::CreateExclusiveForWriting(source_, &file));
  EXPECT_EQ(file, platform::kNoFile);
  EXPECT_NE(CloseHandle(other), 0);
  EXPECT_EQ(scratch::ReadWholeFile(source_), "0123456789");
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

TEST_F(FileTest, AWriteToAFileOpenForReadingFails) {
  platform::FileHandle file = platform::kNoFile;
  ASSERT_TRUE(platform::OpenExclusiveForReading(source_, &file));
  std::size_t written = 1;
  EXPECT_FALSE(platform::WriteBytes(file, "x", 1, &written));
  EXPECT_EQ(written, 0u);
  EXPECT_TRUE(platform::CloseFile(file));
  EXPECT_EQ(scratch::ReadWholeFile(source_), "0123456789");
}

TEST_F(FileTest, NamesThatDenoteNoFileOpenNothing) {
  ASSERT_NE(CreateDirectoryA((folder_ + "folder").c_str(), nullptr), 0);
  for (const std::string& name : {
           std::string(),
           folder_ + "missing.dat",
           folder_ + "folder",
           folder_ + "no folder\\new.dat",
           // Cut at the NUL byte, this would be the source.
           source_ + std::string("\0.other", 7),
       }) {
    SCOPED_TRACE(name);
    platform::FileHandle file = platform::kNoFile;
    EXPECT_FALSE(platform::OpenExclusiveForReading(name, &file));
    EXPECT_EQ(file, platform::kNoFile);
    if (name != folder_ + "missing.dat") {
      EXPECT_FALSE(platform::CreateExclusiveForWriting(name, &file));
      EXPECT_EQ(file, platform::kNoFile);
    }
  }
  EXPECT_EQ(scratch::ReadWholeFile(source_), "0123456789");
}

// A named pipe's bytes belong to its server: it is no source. As an output
// it is opened for writing only, so a pipe that only takes bytes (inbound to
// its server) gets the part.
class PipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ =
        "\\\\.\\pipe\\snipwell-test-" + std::to_string(GetCurrentProcessId());
  }

  HANDLE Serve(DWORD direction) {
    return CreateNamedPipeA(name_.c_str(), direction,
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1,
                            4096, 4096, 0, nullptr);
  }

  std::string name_;
};

TEST_F(PipeTest, APipeIsNoSource) {
  HANDLE server = Serve(PIPE_ACCESS_DUPLEX);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  platform::FileHandle file = platform::kNoFile;
  EXPECT_FALSE(platform::OpenExclusiveForReading(name_, &file));
  EXPECT_EQ(file, platform::kNoFile);
  EXPECT_NE(CloseHandle(server), 0);
}

TEST_F(PipeTest, AnInboundPipeTakesTheOutput) {
  HANDLE server = Serve(PIPE_ACCESS_INBOUND);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  platform::FileHandle file = platform::kNoFile;
  ASSERT_TRUE(platform::CreateExclusiveForWriting(name_, &file));
  std::size_t written = 0;
  EXPECT_TRUE(platform::WriteBytes(file, "abc", 3, &written));
  EXPECT_EQ(written, 3u);
  EXPECT_TRUE(platform::ExclusionHeld(file));
  EXPECT_TRUE(platform::FileHasName(file));
  EXPECT_TRUE(platform::CloseFile(file));
  char bytes[8] = {};
  DWORD received = 0;
  EXPECT_NE(ReadFile(server, bytes, sizeof bytes, &received, nullptr), 0);
  EXPECT_EQ(std::string(bytes, received), "abc");
  EXPECT_NE(CloseHandle(server), 0);
}

TEST_F(FileTest, AReadOnlyFileIsNotReplaced) {
  ASSERT_NE(SetFileAttributesA(source_.c_str(), FILE_ATTRIBUTE_READONLY), 0);
  HANDLE writer = scratch::OpenShared(source_, GENERIC_WRITE);
  if (writer != INVALID_HANDLE_VALUE && scratch::RunsUnderWine()) {
    EXPECT_NE(CloseHandle(writer), 0);
    GTEST_SKIP() << "Known wine difference: the read-only attribute is the "
                    "Unix write permission, which does not bind root.";
  }
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
  platform::FileHandle file = platform::kNoFile;
  if (platform::CreateExclusiveForWriting(source_, &file)) {
    ADD_FAILURE() << "a read-only file was replaced";
    EXPECT_TRUE(platform::CloseFile(file));
  }
  EXPECT_EQ(scratch::ReadWholeFile(source_), "0123456789");
  EXPECT_TRUE(platform::OpenExclusiveForReading(source_, &file));
  EXPECT_TRUE(platform::CloseFile(file));
}

// CREATE_ALWAYS with FILE_ATTRIBUTE_NORMAL refuses a hidden or a system file.
TEST_F(FileTest, AHiddenOrSystemFileIsNotReplaced) {
  if (scratch::RunsUnderWine()) {
    GTEST_SKIP() << "Known wine difference: CREATE_ALWAYS replaces a hidden "
                    "or system file.";
  }
  for (DWORD attribute :
       {DWORD{FILE_ATTRIBUTE_HIDDEN}, DWORD{FILE_ATTRIBUTE_SYSTEM}}) {
    SCOPED_TRACE(attribute);
    ASSERT_NE(SetFileAttributesA(source_.c_str(), attribute), 0);
    platform::FileHandle file = platform::kNoFile;
    if (platform::CreateExclusiveForWriting(source_, &file)) {
      ADD_FAILURE() << "the file was replaced";
      EXPECT_TRUE(platform::CloseFile(file));
    }
    EXPECT_EQ(scratch::ReadWholeFile(source_), "0123456789");
  }
}

}  // namespace
