// End-to-end tests of "write" on real file systems: ext4, XFS and btrfs,
// each made on a sparse image and mounted through a loop device. A part for
// a new output goes from the source to the output inside the kernel: copied
// in the page cache on ext4, its blocks shared with the source on XFS and
// btrfs, and by sendfile between two file systems, where copy_file_range
// refuses. Whichever way it went, the output holds exactly what head -c or
// tail -c take from the source: parts aligned to the block size and not, the
// whole file, no bytes at all, a sparse source and a part beyond 4 GiB. An
// overwrite goes the same way, through an aside file on the output's file
// system, and gives the same bytes, whatever another program writes to the
// source while the question waits; where the room is short for the aside
// file it goes through memory. The holes of a sparse source stay holes. The
// Windows program and the program of POSIX alone write every part from
// memory; their bytes must be the same, but they share no blocks. The file
// systems are Linux's, made with Linux's tools, so the file is of Linux
// alone, as its name says.
//
// Making a file system needs root, loop devices, the kernel's driver and the
// mkfs tool (scripts/install-deps.sh --test installs those of XFS and
// btrfs); a test without them is skipped with the reason. Each file system
// is made when a test of the run first needs it, in a folder named after the
// test process, and removed when the run ends; a watcher process removes it
// also when the run is killed.

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "program_test.h"

namespace e2e {
namespace {

using e2e::operator<<;

// Every image has this size, but takes only the room of what is written to
// it. XFS wants at least 300 MB; the largest test writes 300 MiB.
constexpr std::uint64_t kImageSize = kGibibyte;

const char kNoSharingOnWindows[] =
    "the Windows program writes every part from memory: Windows has no range "
    "copy in its file API that XFS or btrfs would answer with shared blocks";

// A kind of file system: its type, as mount and /proc/filesystems name it,
// the tool that makes it and that tool's options for a quiet run on an
// image, and the Debian package that has the tool.
struct FileSystemKind {
  const char* Name;
  const char* Tool;
  const char* Options;
  const char* Package;
};

// ext4 chooses blocks of 1 KiB for a small file system unless told.
constexpr FileSystemKind kExt4 = {"ext4", "mkfs.ext4", "-q -F -b 4096",
                                  "e2fsprogs"};
constexpr FileSystemKind kXfs = {"xfs", "mkfs.xfs", "-q", "xfsprogs"};
constexpr FileSystemKind kBtrfs = {"btrfs", "mkfs.btrfs", "-q", "btrfs-progs"};

// ---------------------------------------------------------------------------
// Tools and files.

// A text as one word of the shell.
std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

// Runs a command line of the shell, with its standard error in `output`
// too. True when it exited with 0.
bool RunShell(const std::string& command, std::string* output) {
  output->clear();
  FILE* pipe = popen(("{ " + command + "; } 2>&1 </dev/null").c_str(), "r");
  if (pipe == nullptr) {
    *output = "cannot start the shell";
    return false;
  }
  char chunk[4096];
  std::size_t count;
  while ((count = fread(chunk, 1, sizeof chunk, pipe)) > 0) {
    output->append(chunk, count);
  }
  return pclose(pipe) == 0;
}

// The path of a tool of the system, in PATH or in the folders of root's
// tools, which a user's PATH may lack; "" when there is none.
std::string ToolPath(const std::string& tool) {
  std::vector<std::string> folders = {"/usr/sbin", "/sbin"};
  std::string path = EnvironmentValue("PATH");
  for (std::size_t start = 0, end; start <= path.size(); start = end + 1) {
    end = std::min(path.find(':', start), path.size());
    if (end > start) folders.push_back(path.substr(start, end - start));
  }
  for (const std::string& folder : folders) {
    std::string candidate = folder;
    candidate.append("/").append(tool);
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// Bytes that look random and never repeat within a file: a 64-bit xorshift
// generator, one stream for each seed, eight bytes a step.
std::string Noise(std::uint64_t seed, std::size_t size) {
  std::uint64_t state = seed * 0x9E3779B97F4A7C15u + 1;
  std::string bytes(size + sizeof state, '\0');
  for (std::size_t at = 0; at < size; at += sizeof state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    std::memcpy(&bytes[at], &state, sizeof state);
  }
  bytes.resize(size);
  return bytes;
}

// A stretch of noise in a file.
struct Stretch {
  std::uint64_t Offset;
  std::uint64_t Length;
};

// Makes a file of `size` bytes that holds noise in the stretches and reads
// as zero bytes elsewhere, where it takes no room: a sparse file unless the
// stretches cover it.
::testing::AssertionResult MakeFile(const std::string& path, std::uint64_t size,
                                    const std::vector<Stretch>& stretches) {
  Descriptor file(
      open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!file.IsOpen()) {
    return ::testing::AssertionFailure()
           << "cannot make " << path << ": " << std::strerror(errno);
  }
  for (const Stretch& stretch : stretches) {
    for (std::uint64_t done = 0; done < stretch.Length;) {
      std::size_t length =
          static_cast<std::size_t>(std::min(stretch.Length - done, kMebibyte));
      std::string bytes = Noise(stretch.Offset + done, length);
      ssize_t written = pwrite(file.Get(), bytes.data(), length,
                               static_cast<off_t>(stretch.Offset + done));
      if (written != static_cast<ssize_t>(length)) {
        return ::testing::AssertionFailure()
               << "cannot write " << path << ": " << std::strerror(errno);
      }
      done += length;
    }
  }
  if (ftruncate(file.Get(), static_cast<off_t>(size)) != 0) {
    return ::testing::AssertionFailure()
           << "cannot size " << path << ": " << std::strerror(errno);
  }
  return ::testing::AssertionSuccess();
}

// ---------------------------------------------------------------------------
// File systems on loop devices.

// The watcher of a file system, a script of the shell with the mount point,
// the image and the folder of both as its arguments: it waits for the end
// of its standard input, then unmounts (lazily, should a program still use
// the file system) and removes them.
constexpr char kWatcher[] =
    "cat >/dev/null; umount \"$1\" || umount -l \"$1\"; rm -f \"$2\"; "
    "rmdir \"$1\" \"$3\"; exit 0";

// A file system of one kind, made on a sparse image in `parent` and mounted
// on a folder there through a loop device, until the object goes away. The
// image is removed once the loop device holds it open, and the loop device
// detaches itself when the file system is unmounted (mount -o loop sets it
// to clear itself), so unmounting leaves nothing but the empty folder. A
// watcher process of its own unmounts it and removes what is left as soon as
// its pipe from the test process closes: when the object goes away, or when
// the test process ends in any other way, a crash or a kill at the time
// limit included.
class LoopFileSystem {
 public:
  LoopFileSystem(const std::string& parent, const FileSystemKind& kind)
      : mount_point_(parent + "/" + kind.Name), image_(mount_point_ + ".img") {
    if (parent.empty()) {
      failure_ = "cannot make a folder for the file systems";
      return;
    }
    if (!HasWhatItNeeds(kind) || !Watch(parent)) return;
    std::string output;
    if (!MakeFile(image_, kImageSize, {})) {
      failure_ = "cannot make the image " + image_;
    } else if (!RunShell(ToolPath(kind.Tool) + " " + kind.Options + " " +
                             Quoted(image_),
                         &output)) {
      failure_ = std::string(kind.Tool) + " failed: " + output;
    } else if (!RunShell(ToolPath("mount") + " -t " + kind.Name + " -o loop " +
                             Quoted(image_) + " " + Quoted(mount_point_),
                         &output)) {
      failure_ = "cannot mount " + std::string(kind.Name) + ": " + output;
      // A kernel without the driver, which mount would have loaded.
      machine_lacks_ = !KernelKnows(kind.Name);
    } else {
      unlink(image_.c_str());
    }
  }
  ~LoopFileSystem() {
    watcher_pipe_.Close();
    int status = 0;
    if (watcher_ > 0) {
      ReapBy(watcher_, Clock::now() + std::chrono::seconds(60), &status);
    }
  }
  LoopFileSystem(const LoopFileSystem&) = delete;
  LoopFileSystem& operator=(const LoopFileSystem&) = delete;

  // Where it is mounted.
  const std::string& MountPoint() const { return mount_point_; }
  // Why it is not mounted; "" while it is.
  const std::string& Failure() const { return failure_; }
  // Whether that is for want of something that the machine does not give,
  // rather than a failure of the tools.
  bool MachineLacks() const { return machine_lacks_; }

 private:
  static bool KernelKnows(const std::string& type) {
    std::string known = ReadFileBytes("/proc/filesystems").value_or("");
    return known.find("\t" + type + "\n") != std::string::npos;
  }

  // Says what the machine lacks, in failure_; true when it lacks nothing.
  bool HasWhatItNeeds(const FileSystemKind& kind) {
    machine_lacks_ = true;
    if (geteuid() != 0) {
      failure_ = "making a file system needs root";
    } else if (access("/dev/loop-control", R_OK | W_OK) != 0) {
      failure_ = "no loop devices here (/dev/loop-control)";
    } else if (ToolPath(kind.Tool).empty()) {
      failure_ = std::string("no ") + kind.Tool + " (Debian package " +
                 kind.Package + ", which scripts/install-deps.sh --test " +
                 "installs)";
    } else if (ToolPath("mount").empty()) {
      failure_ = "no mount";
    } else {
      machine_lacks_ = false;
      return true;
    }
    return false;
  }

  // Makes the mount point and starts the watcher; true when both are done.
  bool Watch(const std::string& parent) {
    if (mkdir(mount_point_.c_str(), 0755) != 0) {
      failure_ = "cannot make " + mount_point_ + ": " + std::strerror(errno);
      return false;
    }
    int ends[2];
    Descriptor nothing(open("/dev/null", O_RDWR | O_CLOEXEC));
    if (!nothing.IsOpen() || pipe2(ends, O_CLOEXEC) != 0) {
      failure_ = "cannot make the watcher's pipe";
      rmdir(mount_point_.c_str());
      return false;
    }
    Descriptor reader(ends[0]);
    watcher_pipe_.Reset(ends[1]);
    ChildPlan plan;
    plan.Words = {"sh",         "-c",   kWatcher, "watcher",
                  mount_point_, image_, parent};
    plan.Standard[0] = reader.Get();
    plan.Standard[1] = nothing.Get();
    plan.Standard[2] = nothing.Get();
    plan.Environment = OwnEnvironment();
    std::string start_failure;
    watcher_ = StartChild(plan, &start_failure);
    if (watcher_ < 0 || !start_failure.empty()) {
      failure_ = "cannot start the watcher: " + start_failure;
      rmdir(mount_point_.c_str());
      return false;
    }
    return true;
  }

  std::string mount_point_;
  std::string image_;
  std::string failure_;
  bool machine_lacks_ = false;
  Descriptor watcher_pipe_;
  pid_t watcher_ = -1;
};

// The file systems of the run, in a folder of the run's own:
// each made when a test first asks for it, and removed when the run ends
// (an environment of the test program, set up before the first test and torn
// down after the last).
class FileSystems : public ::testing::Environment {
 public:
  void TearDown() override {
    Made().clear();
    rmdir(Parent().c_str());
  }

  // The file system of the kind, made now if it was not made before.
  static const LoopFileSystem& Of(const FileSystemKind& kind) {
    std::unique_ptr<LoopFileSystem>& made = Made()[kind.Name];
    if (!made) made = std::make_unique<LoopFileSystem>(Parent(), kind);
    return *made;
  }

 private:
  static std::map<std::string, std::unique_ptr<LoopFileSystem>>& Made() {
    static auto* made =
        new std::map<std::string, std::unique_ptr<LoopFileSystem>>;
    return *made;
  }

  // The folder of the images and mount points, made at the first call under
  // a name that mkdtemp gives no other.
  static const std::string& Parent() {
    static const auto* parent = [] {
      std::string name =
          (std::filesystem::temp_directory_path() / "snipwell-e2e-fs-XXXXXX")
              .string();
      if (mkdtemp(name.data()) == nullptr) name.clear();
      return new std::string(name);
    }();
    return *parent;
  }
};

::testing::Environment* const kFileSystems =
    ::testing::AddGlobalTestEnvironment(new FileSystems);

// ---------------------------------------------------------------------------
// The fixture.

// Gives a test a fresh folder on each file system that it asks for,
// removed again after the test.
class FileSystemTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const std::string& folder : folders_) {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    }
  }

  // The folder of this test on a file system of the kind, made now; "" when
  // that file system cannot be had, with the reason in `missing`. A failure
  // of its tools is a failure of the test as well.
  std::string FolderOn(const FileSystemKind& kind, std::string* missing) {
    const LoopFileSystem& file_system = FileSystems::Of(kind);
    if (!file_system.Failure().empty()) {
      *missing = std::string(kind.Name) + ": " + file_system.Failure();
      if (!file_system.MachineLacks()) ADD_FAILURE() << *missing;
      return "";
    }
    std::string name =
        ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    std::string folder = file_system.MountPoint() + "/" + name;
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    if (!std::filesystem::create_directory(folder, error)) {
      *missing = "cannot make " + folder + ": " + error.message();
      ADD_FAILURE() << *missing;
      return "";
    }
    folders_.push_back(folder);
    return folder;
  }

  // Runs the command in the folder.
  static RunResult RunIn(const std::string& folder,
                         const std::string& command) {
    RunOptions options = Command(command, "");
    options.WorkingDirectory = folder;
    return RunChild(options);
  }

  // Holds when the file `output` of the folder holds exactly what the
  // command line `reference` prints there.
  static ::testing::AssertionResult HoldsWhatToolGives(
      const std::string& folder, const std::string& reference,
      const std::string& output) {
    std::string said;
    const std::string compare = "cd " + Quoted(folder) + " && " + reference +
                                " | cmp - " + Quoted(output);
    if (RunShell(compare, &said)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << output << " is not what " << reference << " gives: " << said;
  }

 private:
  std::vector<std::string> folders_;
};

// The block size of the file system that holds the folder.
std::uint64_t BlockSize(const std::string& folder) {
  struct statvfs status = {};
  return statvfs(folder.c_str(), &status) == 0 ? status.f_bsize : 0;
}

// ---------------------------------------------------------------------------
// The parts on each file system.

class PartTest : public FileSystemTest,
                 public ::testing::WithParamInterface<FileSystemKind> {};

// A command in the folder, and the command line that prints the bytes that
// out.bin must hold afterwards; none for the read error, after which there
// is no out.bin.
struct PartCase {
  std::string Name;
  std::string Command;
  std::optional<std::string> Reference;
};

// "write first 10 bytes of noise.bin to out.bin" with its reference.
PartCase Part(const std::string& name, bool first, std::uint64_t count,
              const std::string& source,
              const std::string& output = "out.bin") {
  const std::string number = std::to_string(count);
  return {name,
          std::string("write ") + (first ? "first " : "last ") + number +
              " bytes of " + source + " to " + output,
          std::string(first ? "head -c " : "tail -c ") + number + " " + source};
}

// The sources of the cases, in the folder: noise.bin, 3 MiB and some bytes
// of noise; sparse.bin, 16 MiB with three stretches of noise in holes;
// huge.bin, more than 4 GiB of holes with noise around 2^32 and at its end.
constexpr std::uint64_t kSourceSize = 3 * kMebibyte + 1234;
constexpr std::uint64_t kSparseSize = 16 * kMebibyte + 77;
constexpr std::uint64_t kHugeSize = 4 * kGibibyte + 500000;

void MakeSources(const std::string& folder, std::uint64_t block) {
  ASSERT_TRUE(MakeFile(folder + "/noise.bin", kSourceSize, {{0, kSourceSize}}));
  ASSERT_TRUE(MakeFile(folder + "/sparse.bin", kSparseSize,
                       {{0, block / 2},
                        {5 * kMebibyte + 100, 3000},
                        {kSparseSize - 1000, 1000}}));
  ASSERT_TRUE(
      MakeFile(folder + "/huge.bin", kHugeSize,
               {{4 * kGibibyte - 3000, 6000}, {kHugeSize - 1000, 1000}}));
}

std::vector<PartCase> PartCases(std::uint64_t block) {
  return {
      Part("FirstAligned", true, 512 * block, "noise.bin"),
      Part("FirstUnaligned", true, 512 * block + 1001, "noise.bin"),
      Part("FirstByte", true, 1, "noise.bin"),
      // The length is whole blocks, but not where the part starts.
      Part("LastAligned", false, 256 * block, "noise.bin"),
      Part("LastFromABlockBoundary", false, kSourceSize - 256 * block,
           "noise.bin"),
      Part("LastUnaligned", false, 1000001, "noise.bin"),
      Part("LastByte", false, 1, "noise.bin"),
      Part("FirstWholeFile", true, kSourceSize, "noise.bin"),
      Part("LastWholeFile", false, kSourceSize, "noise.bin"),
      Part("FirstNothing", true, 0, "noise.bin"),
      Part("LastNothing", false, 0, "noise.bin"),
      {"FirstBeyondTheEnd",
       "write first " + std::to_string(kSourceSize + 1) +
           " bytes of noise.bin to out.bin",
       std::nullopt},
      Part("SparseFirst", true, 8000000, "sparse.bin"),
      Part("SparseLast", false, 12000000, "sparse.bin"),
      Part("SparseWholeFile", true, kSparseSize, "sparse.bin"),
      // From below 2^32 to the end, beyond it.
      Part("LastBeyondFourGiB", false, 1000000, "huge.bin"),
  };
}

// Every part, copied by the kernel into a new file (or, by the Windows
// program, through memory), is byte for byte what head -c or tail -c take;
// a part larger than the source is the read error, with no output made.
TEST_P(PartTest, IsWhatHeadOrTailTakes) {
  std::string missing;
  const std::string folder = FolderOn(GetParam(), &missing);
  if (folder.empty()) GTEST_SKIP() << missing;
  const std::uint64_t block = BlockSize(folder);
  ASSERT_GT(block, 0u);
  MakeSources(folder, block);
  if (HasFatalFailure()) return;
  for (const PartCase& test_case : PartCases(block)) {
    SCOPED_TRACE(test_case.Name);
    unlink((folder + "/out.bin").c_str());
    RunResult result = RunIn(folder, test_case.Command);
    EXPECT_TRUE(EndedNormally(result));
    if (!test_case.Reference) {
      EXPECT_EQ(result.Output, Printed(ReadFailure()));
      EXPECT_FALSE(std::filesystem::exists(folder + "/out.bin"));
      continue;
    }
    EXPECT_EQ(result.Output, Printed(Done()));
    EXPECT_TRUE(HoldsWhatToolGives(folder, *test_case.Reference, "out.bin"));
  }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, PartTest,
                         ::testing::Values(kExt4, kXfs, kBtrfs), CaseName());

// ---------------------------------------------------------------------------
// Shared blocks on XFS and btrfs.

class SharingTest : public FileSystemTest,
                    public ::testing::WithParamInterface<FileSystemKind> {};

// How many bytes of the file lie in extents that it shares with another
// file, as FIEMAP reports them after the file's data has been written out;
// nothing when the file system does not tell.
std::optional<std::uint64_t> SharedBytes(const std::string& path) {
  Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file.IsOpen()) return std::nullopt;
  constexpr std::size_t kExtents = 256;
  std::vector<char> room(sizeof(fiemap) + kExtents * sizeof(fiemap_extent));
  auto* map = reinterpret_cast<fiemap*>(room.data());
  std::uint64_t shared = 0;
  for (std::uint64_t start = 0;;) {
    std::fill(room.begin(), room.end(), '\0');
    map->fm_start = start;
    map->fm_length = FIEMAP_MAX_OFFSET - start;
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = kExtents;
    if (ioctl(file.Get(), FS_IOC_FIEMAP, map) != 0) return std::nullopt;
    if (map->fm_mapped_extents == 0) return shared;
    for (std::uint32_t index = 0; index < map->fm_mapped_extents; ++index) {
      const fiemap_extent& extent = map->fm_extents[index];
      if ((extent.fe_flags & FIEMAP_EXTENT_SHARED) != 0) {
        shared += extent.fe_length;
      }
      if ((extent.fe_flags & FIEMAP_EXTENT_LAST) != 0) return shared;
      start = extent.fe_logical + extent.fe_length;
    }
  }
}

// The free bytes of the file system that holds the folder, once everything
// written to it is on its disk; nothing when they cannot be had.
std::optional<std::uint64_t> FreeBytes(const std::string& folder) {
  Descriptor file(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct statvfs status = {};
  if (!file.IsOpen() || syncfs(file.Get()) != 0 ||
      fstatvfs(file.Get(), &status) != 0) {
    return std::nullopt;
  }
  return std::uint64_t{status.f_bfree} * status.f_frsize;
}

// A first part of 256 MiB of a 300 MiB source: all whole blocks, which the
// output shares with the source instead of holding a copy. FIEMAP reports
// them shared, and the file system's free space does not fall by the part's
// size (a copy takes it all).
TEST_P(SharingTest, AFirstPartSharesTheSourcesBlocks) {
  if (IsWindowsProgram()) GTEST_SKIP() << kNoSharingOnWindows;
  if (IsPosixOnlyProgram()) GTEST_SKIP() << LinuxOnly();
  std::string missing;
  const std::string folder = FolderOn(GetParam(), &missing);
  if (folder.empty()) GTEST_SKIP() << missing;
  constexpr std::uint64_t kPart = 256 * kMebibyte;
  constexpr std::uint64_t kSource = 300 * kMebibyte;
  ASSERT_TRUE(MakeFile(folder + "/noise.bin", kSource, {{0, kSource}}));
  const std::optional<std::uint64_t> free_before = FreeBytes(folder);
  ASSERT_TRUE(free_before.has_value());
  RunResult result = RunIn(folder, "write first " + std::to_string(kPart) +
                                       " bytes of noise.bin to out.bin");
  EXPECT_TRUE(EndedNormally(result));
  ASSERT_EQ(result.Output, Printed(Done()));
  const std::optional<std::uint64_t> free_after = FreeBytes(folder);
  ASSERT_TRUE(free_after.has_value());
  EXPECT_LT(*free_before - std::min(*free_before, *free_after), kPart / 8)
      << "free before " << *free_before << ", after " << *free_after;
  const std::optional<std::uint64_t> shared = SharedBytes(folder + "/out.bin");
  ASSERT_TRUE(shared.has_value()) << "no FIEMAP: " << std::strerror(errno);
  EXPECT_GE(*shared, kPart - BlockSize(folder));
  EXPECT_TRUE(HoldsWhatToolGives(
      folder, "head -c " + std::to_string(kPart) + " noise.bin", "out.bin"));
}

INSTANTIATE_TEST_SUITE_P(FileSystems, SharingTest,
                         ::testing::Values(kXfs, kBtrfs), CaseName());

// ---------------------------------------------------------------------------
// A source and an output on two file systems.

// Whether copy_file_range refuses to copy from the first folder's file
// system to the second's with EXDEV, as it does between file systems of two
// types; what happens instead otherwise.
::testing::AssertionResult RangeCopyRefused(const std::string& from,
                                            const std::string& to) {
  const std::string source = from + "/probe";
  const std::string output = to + "/probe";
  ::testing::AssertionResult made = MakeFile(source, 1, {{0, 1}});
  if (!made) return made;
  Descriptor in(open(source.c_str(), O_RDONLY | O_CLOEXEC));
  Descriptor out(
      open(output.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
  errno = 0;
  ssize_t copied =
      in.IsOpen() && out.IsOpen()
          ? copy_file_range(in.Get(), nullptr, out.Get(), nullptr, 1, 0)
          : -1;
  const int error = errno;
  unlink(source.c_str());
  unlink(output.c_str());
  if (copied < 0 && error == EXDEV) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "copy_file_range gave " << copied << " (" << std::strerror(error)
         << ") between the two: the kernel copies between them itself, and "
            "this case no longer falls back";
}

class CrossTest : public FileSystemTest {};

// Where copy_file_range refuses the two files, sendfile copies the part:
// the same bytes, and "Done.".
TEST_F(CrossTest, APartToAnotherFileSystemFallsBackToTheSameBytes) {
  struct CrossCase {
    const char* Name;
    FileSystemKind From;
    FileSystemKind To;
    bool First;
    std::uint64_t Count;
  };
  const CrossCase cases[] = {
      {"Ext4ToXfsFirst", kExt4, kXfs, true, 2000003},
      {"BtrfsToExt4Last", kBtrfs, kExt4, false, 3000000},
  };
  for (const CrossCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    std::string missing;
    const std::string from = FolderOn(test_case.From, &missing);
    if (from.empty()) GTEST_SKIP() << missing;
    const std::string to = FolderOn(test_case.To, &missing);
    if (to.empty()) GTEST_SKIP() << missing;
    ASSERT_TRUE(RangeCopyRefused(from, to));
    ASSERT_TRUE(MakeFile(from + "/noise.bin", kSourceSize, {{0, kSourceSize}}));
    // The output's name relative to the source's folder: both folders lie
    // in mount points side by side.
    const std::string output = "../../" + std::string(test_case.To.Name) + "/" +
                               std::filesystem::path(to).filename().string() +
                               "/out.bin";
    unlink((to + "/out.bin").c_str());
    const PartCase part = Part(test_case.Name, test_case.First, test_case.Count,
                               "noise.bin", output);
    RunResult result = RunIn(from, part.Command);
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output, Printed(Done()));
    EXPECT_TRUE(HoldsWhatToolGives(from, *part.Reference, output));
  }
}

// ---------------------------------------------------------------------------
// Overwrites on each file system: after "yes" the part reaches the existing
// output through the kernel too, from an aside file, an unnamed file of the
// output's file system that took the part from the source before the
// question, with blocks shared on XFS and btrfs.

// Why a case of what the kernel's route gives an overwrite (shared blocks,
// holes kept) cannot run the program under test, or "" when it can: the
// Windows program and the program of POSIX alone read every part into
// memory.
std::string WhyNoAsideFile() {
  if (IsWindowsProgram()) return kNoSharingOnWindows;
  if (IsPosixOnlyProgram()) return LinuxOnly();
  return "";
}

// The bytes that the file takes on its disk, once its data has been written
// out.
std::optional<std::uint64_t> AllocatedBytes(const std::string& path) {
  Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status = {};
  if (!file.IsOpen() || fsync(file.Get()) != 0 ||
      fstat(file.Get(), &status) != 0) {
    return std::nullopt;
  }
  return std::uint64_t(status.st_blocks) * 512;
}

// An old output, larger than any part but the largest, so that an output
// that kept some of its old bytes is longer than the part.
constexpr std::uint64_t kOldOutputSize = 5 * kMebibyte + 7;

class OverwriteTest : public FileSystemTest,
                      public ::testing::WithParamInterface<FileSystemKind> {
 protected:
  // Makes the old output of the folder: noise of its own.
  static ::testing::AssertionResult MakeOldOutput(const std::string& path) {
    Descriptor file(
        open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    const std::string bytes = Noise(0xD1D, kOldOutputSize);
    if (!file.IsOpen() || write(file.Get(), bytes.data(), bytes.size()) !=
                              static_cast<ssize_t>(bytes.size())) {
      return ::testing::AssertionFailure() << "cannot make " << path;
    }
    return ::testing::AssertionSuccess();
  }

  // Runs the command in the folder with this standard input.
  static RunResult RunAnswered(const std::string& folder,
                               const std::string& command,
                               const std::string& input) {
    RunOptions options = Command(command, input);
    options.WorkingDirectory = folder;
    return RunChild(options);
  }
};

// Every part over an existing out.bin, after "yes", is byte for byte what
// head -c or tail -c take, and nothing of the old content is left; a part
// larger than the source is the read error before the question, and the old
// output keeps its bytes.
TEST_P(OverwriteTest, IsWhatHeadOrTailTakes) {
  std::string missing;
  const std::string folder = FolderOn(GetParam(), &missing);
  if (folder.empty()) GTEST_SKIP() << missing;
  const std::uint64_t block = BlockSize(folder);
  ASSERT_GT(block, 0u);
  MakeSources(folder, block);
  if (HasFatalFailure()) return;
  const std::string output = folder + "/out.bin";
  for (const PartCase& test_case : PartCases(block)) {
    SCOPED_TRACE(test_case.Name);
    ASSERT_TRUE(MakeOldOutput(output));
    RunResult result = RunAnswered(folder, test_case.Command, "yes\n");
    EXPECT_TRUE(EndedNormally(result));
    if (!test_case.Reference) {
      EXPECT_EQ(result.Output, Printed(ReadFailure()));
      EXPECT_TRUE(SameBytes(ReadFileBytes(output).value_or(""),
                            Noise(0xD1D, kOldOutputSize)));
      continue;
    }
    EXPECT_EQ(result.Output,
              Printed(Joined(OverwriteQuestion("out.bin"), Done())));
    EXPECT_TRUE(HoldsWhatToolGives(folder, *test_case.Reference, "out.bin"));
  }
}

// A pseudo-terminal for the program's standard output, which a terminal
// gets each line of at once: what the program printed can be read from
// `controller` as it prints it. Empty, with the reason in `failure`, when
// there is none.
std::string OpenTerminal(Descriptor* controller, std::string* failure) {
  controller->Reset(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  const char* name = nullptr;
  if (!controller->IsOpen() || grantpt(controller->Get()) != 0 ||
      unlockpt(controller->Get()) != 0 ||
      (name = ptsname(controller->Get())) == nullptr) {
    *failure = std::string("no pseudo-terminal: ") + std::strerror(errno);
    return "";
  }
  return name;
}

// Reads what came through the terminal until `text` has come, or up to the
// deadline, into `screen`. True when it came.
bool AwaitText(const Descriptor& controller, const std::string& text,
               Clock::time_point deadline, std::string* screen) {
  return AwaitUntil(deadline, [&] {
    char buffer[4096];
    pollfd entry = {controller.Get(), POLLIN, 0};
    while (poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0) {
      ssize_t got = read(controller.Get(), buffer, sizeof buffer);
      if (got <= 0) break;
      screen->append(buffer, static_cast<std::size_t>(got));
    }
    return screen->find(text) != std::string::npos;
  });
}

// The text without its carriage returns, which the terminal adds to each
// line end.
std::string WithoutReturns(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// While the question waits, another program writes over the part in the
// source, and appends to it. The source was let go before the question (a
// writer gets in at once, without waiting for a lease), and the output
// holds the part as it was read, not as the source holds it now: the aside
// file keeps its own blocks where the source's change, or the part is in
// memory.
TEST_P(OverwriteTest, KeepsThePartAsReadWhileTheQuestionWaits) {
  if (IsWindowsProgram()) {
    GTEST_SKIP() << "wine reads the console in threads of its own, and the "
                    "program's wait for the answer cannot be told apart";
  }
  std::string missing;
  const std::string folder = FolderOn(GetParam(), &missing);
  if (folder.empty()) GTEST_SKIP() << missing;
  const std::string source = folder + "/noise.bin";
  for (bool first : {true, false}) {
    SCOPED_TRACE(first ? "first" : "last");
    ASSERT_TRUE(MakeFile(source, kSourceSize, {{0, kSourceSize}}));
    ASSERT_TRUE(MakeOldOutput(folder + "/out.bin"));
    const std::uint64_t count = 2 * kMebibyte + 5;
    const std::string read = *ReadFileBytes(source);
    const std::string part =
        first ? read.substr(0, count) : read.substr(read.size() - count);
    const std::string answers = folder + "/answers";
    unlink(answers.c_str());
    ASSERT_EQ(mkfifo(answers.c_str(), 0644), 0);
    std::string failure;
    Descriptor controller;
    const std::string terminal = OpenTerminal(&controller, &failure);
    if (terminal.empty()) GTEST_SKIP() << failure;
    RunOptions options =
        Command(std::string("write ") + (first ? "first " : "last ") +
                    std::to_string(count) + " bytes of noise.bin to out.bin",
                "");
    options.WorkingDirectory = folder;
    options.InputKind = InputKind::kPath;
    options.InputPath = answers;
    options.OutputKind = OutputKind::kPath;
    options.OutputPath = terminal;
    std::string screen;
    bool asked = false;
    bool changed = false;
    int change_error = 0;
    std::thread other([&] {
      const Clock::time_point deadline = Clock::now() + kHangLimit;
      Descriptor writer;
      AwaitUntil(deadline, [&] {
        writer.Reset(open(answers.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
        return writer.IsOpen();
      });
      asked = AwaitText(controller, "Type YES", deadline, &screen);
      // Without waiting: a source still leased makes the open fail.
      Descriptor changer(
          open(source.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
      const std::string other_bytes = Noise(0xBAD, kMebibyte);
      const auto wrote = [&](std::uint64_t offset, std::size_t length) {
        return pwrite(changer.Get(), other_bytes.data(), length,
                      static_cast<off_t>(offset)) ==
               static_cast<ssize_t>(length);
      };
      changed = asked && changer.IsOpen() && wrote(0, kMebibyte) &&
                wrote(kSourceSize - kMebibyte, kMebibyte) &&
                wrote(kSourceSize, 1000) && fsync(changer.Get()) == 0;
      if (!changed) change_error = errno;
      if (writer.IsOpen()) {
        EXPECT_EQ(write(writer.Get(), "yes\n", 4), 4);
      }
      AwaitText(controller, "Done.", deadline, &screen);
    });
    RunResult result = RunChild(options);
    other.join();
    ASSERT_TRUE(asked) << "the question was never asked";
    EXPECT_TRUE(changed) << "the source could not be written at the question: "
                         << std::strerror(change_error);
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(
        WithoutReturns(screen),
        WithoutReturns(Printed(Joined(OverwriteQuestion("out.bin"), Done()))));
    EXPECT_TRUE(
        SameBytes(ReadFileBytes(folder + "/out.bin").value_or(""), part));
  }
}

// The bytes that an unprivileged user may still take on the file system that
// holds the folder, as the program reckons its room, once everything written
// to it is on its disk. On btrfs this room is for data alone, where its free
// bytes count those that only its own metadata may take.
std::optional<std::uint64_t> RoomBytes(const std::string& folder) {
  Descriptor file(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct statvfs status = {};
  if (!file.IsOpen() || syncfs(file.Get()) != 0 ||
      fstatvfs(file.Get(), &status) != 0) {
    return std::nullopt;
  }
  return std::uint64_t{status.f_bavail} * status.f_frsize;
}

// The file system has too little room for an aside file of the part and then
// the part over the output, but enough for the part itself: the overwrite
// takes the route through memory, and is done.
TEST_P(OverwriteTest, IsDoneThroughMemoryWhereTheRoomIsShort) {
  std::string missing;
  const std::string folder = FolderOn(GetParam(), &missing);
  if (folder.empty()) GTEST_SKIP() << missing;
  constexpr std::uint64_t kPart = 64 * kMebibyte;
  ASSERT_TRUE(MakeFile(folder + "/noise.bin", kPart, {{0, kPart}}));
  ASSERT_TRUE(MakeFile(folder + "/out.bin", 1, {{0, 1}}));
  const std::optional<std::uint64_t> free = RoomBytes(folder);
  ASSERT_TRUE(free.has_value());
  // What is left: nearly two parts, below what the aside file and then the
  // output need (two parts and a sixteenth more), and room enough for the
  // part itself even on btrfs, whose free room is an estimate.
  const std::uint64_t left = 2 * kPart - 8 * kMebibyte;
  ASSERT_GT(*free, left);
  // The filler takes the rest in steps, as btrfs tells its free room only
  // roughly, and refuses a filler of all of it.
  Descriptor filler(
      open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
  ASSERT_TRUE(filler.IsOpen());
  constexpr std::uint64_t kStep = 16 * kMebibyte;
  std::optional<std::uint64_t> room = free;
  for (off_t end = 0; room && *room > left + kStep / 4;
       room = RoomBytes(folder)) {
    const std::uint64_t step = std::min(*room - left, kStep);
    if (fallocate(filler.Get(), 0, end, static_cast<off_t>(step)) != 0) break;
    end += static_cast<off_t>(step);
  }
  filler.Close();
  room = RoomBytes(folder);
  ASSERT_TRUE(room.has_value());
  ASSERT_LT(*room, 2 * kPart + kPart / 8) << "the file system still has room";
  ASSERT_GT(*room, kPart + kMebibyte) << "no room left for the part";
  RunResult result = RunAnswered(
      folder,
      "write first " + std::to_string(kPart) + " bytes of noise.bin to out.bin",
      "yes\n");
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.Output,
            Printed(Joined(OverwriteQuestion("out.bin"), Done())));
  EXPECT_TRUE(HoldsWhatToolGives(
      folder, "head -c " + std::to_string(kPart) + " noise.bin", "out.bin"));
  unlink((folder + "/filler").c_str());
  RoomBytes(folder);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, OverwriteTest,
                         ::testing::Values(kExt4, kXfs, kBtrfs), CaseName());

// A first part of 256 MiB of a 300 MiB source over an existing output of
// 8 MiB: the output, filled from the aside file, shares the source's blocks
// as a new output does, FIEMAP reports them shared, and the file system's
// free space does not fall by the part's size.
TEST_P(SharingTest, AFirstPartOverAnExistingOutputSharesTheSourcesBlocks) {
  if (std::string why = WhyNoAsideFile(); !why.empty()) GTEST_SKIP() << why;
  std::string missing;
  const std::string folder = FolderOn(GetParam(), &missing);
  if (folder.empty()) GTEST_SKIP() << missing;
  constexpr std::uint64_t kPart = 256 * kMebibyte;
  constexpr std::uint64_t kSource = 300 * kMebibyte;
  ASSERT_TRUE(MakeFile(folder + "/noise.bin", kSource, {{0, kSource}}));
  ASSERT_TRUE(
      MakeFile(folder + "/out.bin", 8 * kMebibyte, {{0, 8 * kMebibyte}}));
  const std::optional<std::uint64_t> free_before = FreeBytes(folder);
  ASSERT_TRUE(free_before.has_value());
  RunOptions options = Command(
      "write first " + std::to_string(kPart) + " bytes of noise.bin to out.bin",
      "yes\n");
  options.WorkingDirectory = folder;
  RunResult result = RunChild(options);
  EXPECT_TRUE(EndedNormally(result));
  ASSERT_EQ(result.Output,
            Printed(Joined(OverwriteQuestion("out.bin"), Done())));
  const std::optional<std::uint64_t> free_after = FreeBytes(folder);
  ASSERT_TRUE(free_after.has_value());
  EXPECT_LT(*free_before - std::min(*free_before, *free_after), kPart / 8)
      << "free before " << *free_before << ", after " << *free_after;
  const std::optional<std::uint64_t> shared = SharedBytes(folder + "/out.bin");
  ASSERT_TRUE(shared.has_value()) << "no FIEMAP: " << std::strerror(errno);
  EXPECT_GE(*shared, kPart - BlockSize(folder));
  EXPECT_TRUE(HoldsWhatToolGives(
      folder, "head -c " + std::to_string(kPart) + " noise.bin", "out.bin"));
}

// ---------------------------------------------------------------------------
// Holes: a sparse source's holes stay holes in the output, new or
// overwritten, wherever the kernel copies the part (the route through memory
// writes every zero).

class HoleTest : public FileSystemTest,
                 public ::testing::WithParamInterface<FileSystemKind> {
 protected:
  // A source of 64 MiB and some bytes with 5 MiB of data in three stretches,
  // and parts that hold all of them or the last two, written to a new output
  // or over an existing one. The output reads as the part does and takes on
  // its disk at most four times the part's data (XFS may keep blocks beyond
  // a file's end for its next writes), where a copy of every zero would take
  // the whole part.
  void ExpectHolesKept(bool overwrite) {
    std::string missing;
    const std::string folder = FolderOn(GetParam(), &missing);
    if (folder.empty()) GTEST_SKIP() << missing;
    const std::uint64_t block = BlockSize(folder);
    ASSERT_GT(block, 0u);
    constexpr std::uint64_t kSize = 64 * kMebibyte + 77;
    const std::vector<Stretch> stretches = {
        {0, 2 * kMebibyte},
        {30 * kMebibyte + 100, 2 * kMebibyte},
        {kSize - kMebibyte, kMebibyte}};
    ASSERT_TRUE(MakeFile(folder + "/sparse.bin", kSize, stretches));
    const std::string output = folder + "/out.bin";
    for (bool first : {true, false}) {
      SCOPED_TRACE(first ? "whole file" : "last 40 MiB");
      const std::uint64_t count = first ? kSize : 40 * kMebibyte;
      unlink(output.c_str());
      if (overwrite) {
        ASSERT_TRUE(MakeFile(output, 1, {{0, 1}}));
      }
      const PartCase part = Part("", first, count, "sparse.bin");
      RunOptions options = Command(part.Command, "yes\n");
      options.WorkingDirectory = folder;
      RunResult result = RunChild(options);
      EXPECT_TRUE(EndedNormally(result));
      EXPECT_EQ(result.Output,
                Printed(overwrite ? Joined(OverwriteQuestion("out.bin"), Done())
                                  : Done()));
      EXPECT_TRUE(HoldsWhatToolGives(folder, *part.Reference, "out.bin"));
      // The part's data: each stretch within it, taken up to whole blocks
      // at both ends.
      const std::uint64_t start = kSize - count;
      std::uint64_t data = 0;
      for (const Stretch& stretch : stretches) {
        const std::uint64_t from = std::max(stretch.Offset, start);
        const std::uint64_t to = stretch.Offset + stretch.Length;
        if (to > from) data += to - from + 2 * block;
      }
      const std::optional<std::uint64_t> allocated = AllocatedBytes(output);
      ASSERT_TRUE(allocated.has_value());
      EXPECT_LE(*allocated, 4 * data) << "the part's data is " << data;
    }
  }
};

TEST_P(HoleTest, ANewOutputKeepsTheHolesOfItsPart) {
  if (IsWindowsProgram()) GTEST_SKIP() << kNoSharingOnWindows;
  if (IsPosixOnlyProgram()) GTEST_SKIP() << LinuxOnly();
  ExpectHolesKept(false);
}

TEST_P(HoleTest, AnOverwrittenOutputKeepsTheHolesOfItsPart) {
  if (std::string why = WhyNoAsideFile(); !why.empty()) GTEST_SKIP() << why;
  ExpectHolesKept(true);
}

INSTANTIATE_TEST_SUITE_P(FileSystems, HoleTest,
                         ::testing::Values(kExt4, kXfs, kBtrfs), CaseName());

}  // namespace
}  // namespace e2e
