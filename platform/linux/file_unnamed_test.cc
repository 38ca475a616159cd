// Tests of what unnamed files give the file layer on Linux, on real files of
// the scratch folder and of /dev/shm (tmpfs, which has them): a new output
// has no name until it is kept, is held as any output meanwhile, gets its
// name only when no other file took it, and leaves nothing when it is not
// kept; the aside file of an overwrite lies in the folder of the file that
// the output's name leads to, and is gone with the close.

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "platform/file.h"
#include "test/scratch.h"
#include "test/scratch_fixtures.h"

namespace {

// The entries of a folder.
std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The name that /proc gives the open file: its folder and its own name, or
// for an unnamed file "#inode (deleted)" in its folder.
std::string ProcessEntry(platform::FileHandle file) {
  return "/proc/self/fd/" + std::to_string(file);
}

std::string ShownName(platform::FileHandle file) {
  char target[PATH_MAX];
  ssize_t length =
      readlink(ProcessEntry(file).c_str(), target, sizeof target - 1);
  return length > 0 ? std::string(target, static_cast<std::size_t>(length))
                    : std::string();
}

std::string RealFolder(const std::string& folder) {
  char* real = realpath(folder.c_str(), nullptr);
  std::string name = real != nullptr ? real : "";
  free(real);
  return name;
}

class UnnamedFileTest : public scratch::SourceTest {
 protected:
  void SetUp() override {
    SourceTest::SetUp();
    int unnamed = open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (unnamed < 0) {
      GTEST_SKIP() << "no unnamed files in the scratch folder: "
                   << std::strerror(errno);
    }
    close(unnamed);
  }

  void TearDown() override {
    std::filesystem::remove_all(folder_ + "inner");
    if (!shm_.empty()) std::filesystem::remove_all(shm_);
    SourceTest::TearDown();
  }

  // Writes the part to a new output and keeps it.
  static bool WriteNewFile(const std::string& name, const std::string& part) {
    platform::FileHandle file = platform::kNoFile;
    if (!platform::CreateNewFile(name, &file)) return false;
    std::size_t written = 0;
    bool complete =
        platform::WriteBytes(file, part.data(), part.size(), &written);
    return platform::KeepNewFile(name, file, complete);
  }

  // A folder of this test's own on tmpfs, made on the first call.
  std::string ShmFolder() {
    shm_ = "/dev/shm/snipwell_platform_test_" + std::to_string(getpid());
    scratch::MakeFolder(shm_);
    return shm_ + "/";
  }

  std::string shm_;
};

// Until it is kept, the output has no name in its folder, on the scratch
// folder's file system as on tmpfs; kept, it has the part under its name and
// that one name alone.
TEST_F(UnnamedFileTest, ANewFileHasNoNameUntilItIsKept) {
  for (const std::string& folder : {folder_, ShmFolder()}) {
    SCOPED_TRACE(folder);
    const std::set<std::string> before = Entries(folder);
    const std::string name = folder + "new.dat";
    platform::FileHandle file = platform::kNoFile;
    ASSERT_TRUE(platform::CreateNewFile(name, &file));
    std::size_t written = 0;
    EXPECT_TRUE(platform::WriteBytes(file, "part", 4, &written));
    EXPECT_EQ(Entries(folder), before);
    EXPECT_EQ(ShownName(file).rfind(RealFolder(folder) + "/#", 0), 0u)
        << ShownName(file);
    EXPECT_TRUE(platform::KeepNewFile(name, file, true));
    EXPECT_EQ(scratch::ReadWholeFile(name), "part");
    struct stat status;
    ASSERT_EQ(stat(name.c_str(), &status), 0);
    EXPECT_EQ(status.st_nlink, 1u);
    EXPECT_TRUE(scratch::OpensElsewhere(name, scratch::Access::kReadWrite));
  }
}

// The unnamed file is held as an output is: an open of it through /proc, as
// another process of the user could make, is refused.
TEST_F(UnnamedFileTest, ANewFileIsHeldWhileItHasNoName) {
  const std::string reason = scratch::NoExclusionReason(folder_);
  if (!reason.empty()) GTEST_SKIP() << reason;
  platform::FileHandle file = platform::kNoFile;
  ASSERT_TRUE(platform::CreateNewFile(folder_ + "new.dat", &file));
  EXPECT_FALSE(
      scratch::OpensElsewhere(ProcessEntry(file), scratch::Access::kWrite));
  platform::DiscardNewFile(folder_ + "new.dat", file);
}

// What becomes of the name when the output is not kept, or when another
// process gave the name to a file of its own meanwhile: nothing of the
// output is left in the folder, and the other file keeps the name.
TEST_F(UnnamedFileTest, ANewFileThatIsNotKeptLeavesNothing) {
  struct Case {
    const char* Name;
    // What another process puts under the name meanwhile, if anything.
    const char* Theirs;
    // Kept with `complete` set, rather than discarded.
    bool Kept;
    bool Complete;
  };
  for (const Case& c :
       {Case{"discarded", nullptr, false, false},
        Case{"incomplete", nullptr, true, false},
        Case{"name taken", "theirs", true, true},
        Case{"name taken, discarded", "theirs", false, false}}) {
    SCOPED_TRACE(c.Name);
    const std::string name = folder_ + "new.dat";
    platform::FileHandle file = platform::kNoFile;
    ASSERT_TRUE(platform::CreateNewFile(name, &file));
    std::size_t written = 0;
    EXPECT_TRUE(platform::WriteBytes(file, "part", 4, &written));
    if (c.Theirs != nullptr) scratch::WriteWholeFile(name, c.Theirs);
    if (c.Kept) {
      EXPECT_FALSE(platform::KeepNewFile(name, file, c.Complete));
    } else {
      platform::DiscardNewFile(name, file);
    }
    EXPECT_EQ(scratch::ReadWholeFile(name),
              c.Theirs != nullptr ? c.Theirs : "");
    EXPECT_EQ(
        Entries(folder_),
        (c.Theirs != nullptr ? std::set<std::string>{"source.dat", "new.dat"}
                             : std::set<std::string>{"source.dat"}));
    if (c.Theirs != nullptr) {
      EXPECT_EQ(unlink(name.c_str()), 0);
    }
  }
}

// The unnamed file is made in the folder of the name, which a symbolic link
// of a folder leads to; the name is given in that folder.
TEST_F(UnnamedFileTest, ANewFileThroughALinkedFolderIsNamedThere) {
  scratch::MakeFolder(folder_ + "inner");
  ASSERT_EQ(symlink("inner", (folder_ + "link").c_str()), 0);
  EXPECT_TRUE(WriteNewFile(folder_ + "link/new.dat", "part"));
  EXPECT_EQ(scratch::ReadWholeFile(folder_ + "inner/new.dat"), "part");
  EXPECT_EQ(unlink((folder_ + "link").c_str()), 0);
}

// The aside file of an overwrite lies in the folder of the file that the
// output's name leads to, through a symbolic link into another folder: on
// that file's file system, and without a name there. It is open for
// reading as for writing, held as an output, and gone with the close.
TEST_F(UnnamedFileTest, AnAsideFileLiesBesideTheFileThatTheNameLeadsTo) {
  scratch::MakeFolder(folder_ + "inner");
  scratch::WriteWholeFile(folder_ + "inner/old.dat", "old");
  ASSERT_EQ(symlink("inner/old.dat", (folder_ + "link.dat").c_str()), 0);
  const std::set<std::string> before = Entries(folder_ + "inner");
  platform::FileHandle file = platform::kNoFile;
  ASSERT_TRUE(platform::CreateAsideFile(folder_ + "link.dat", &file));
  EXPECT_EQ(ShownName(file).rfind(RealFolder(folder_ + "inner") + "/#", 0), 0u)
      << ShownName(file);
  std::size_t written = 0;
  EXPECT_TRUE(platform::WriteBytes(file, "part", 4, &written));
  ASSERT_TRUE(platform::MoveFilePointer(file, 0, false));
  char part[4] = {};
  std::size_t delivered = 0;
  EXPECT_TRUE(platform::ReadBytes(file, part, sizeof part, &delivered));
  EXPECT_EQ(std::string(part, delivered), "part");
  if (scratch::NoExclusionReason(folder_).empty()) {
    EXPECT_FALSE(
        scratch::OpensElsewhere(ProcessEntry(file), scratch::Access::kRead));
  }
  EXPECT_EQ(Entries(folder_ + "inner"), before);
  EXPECT_TRUE(platform::CloseFile(file));
  EXPECT_EQ(Entries(folder_ + "inner"), before);
  EXPECT_EQ(scratch::ReadWholeFile(folder_ + "inner/old.dat"), "old");
  EXPECT_EQ(unlink((folder_ + "link.dat").c_str()), 0);
}

// A name that leads to no file has no folder to put an aside file in.
TEST_F(UnnamedFileTest, AnAsideFileNeedsAnOutputThatLeadsToAFile) {
  ASSERT_EQ(symlink("missing.dat", (folder_ + "dangling.dat").c_str()), 0);
  for (const std::string& name :
       {folder_ + "missing.dat", folder_ + "dangling.dat", std::string()}) {
    SCOPED_TRACE(name);
    platform::FileHandle file = platform::kNoFile;
    EXPECT_FALSE(platform::CreateAsideFile(name, &file));
    EXPECT_EQ(file, platform::kNoFile);
  }
  EXPECT_EQ(unlink((folder_ + "dangling.dat").c_str()), 0);
}

}  // namespace
