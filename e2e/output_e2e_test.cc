// End-to-end tests of the outputs: a new output, written at once, and an
// existing one, replaced only after the answer "yes" whatever its name (a
// stream's, one with a colon) or date (outside 1980 to 2107), the source
// itself included; an output that cannot be written, and one that another
// program holds open; an output file on a network share, whose client
// refuses every lease; a block device as the output; an output that another
// process moves away or removes while it is written, and one reached through
// symbolic links; an output file that is closed as soon as its write failed;
// a FIFO as the output; outputs in folders that may be written but not
// listed, as an unprivileged user; and a limit on the file size of the
// process. Libraries preloaded into the program stand in for the share, the
// device and a slow disk, so the cases run on every Linux machine; they
// cannot reach the Windows program under wine and are skipped there. Every
// case that could hang has a time limit of its own.

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "fifo.h"
#include "holder.h"
#include "new_output.h"
#include "preload.h"
#include "program_test.h"
#include "unprivileged_user.h"

namespace e2e {
namespace {

using std::chrono::milliseconds;

using e2e::operator<<;

// Noon (UTC) of 1 January 2001.
constexpr time_t kLongAgo = 978350400;

// The cases of outputs, each with a.txt, old.txt and values.bin
// (ValuesText()) in its working directory.
class OutputTest : public WorkingFileTest {
 protected:
  void SetUp() override {
    WorkingFileTest::SetUp();
    MakeFile("values.bin", ValuesText());
  }

  // Sets the modification time of a file to kLongAgo.
  void SetLongAgo(const std::string& name) {
    timeval times[2] = {{kLongAgo, 0}, {kLongAgo, 0}};
    ASSERT_EQ(utimes(PathOf(name).c_str(), times), 0) << name;
  }

  // The modification time of a file in seconds, or -1 when it is missing.
  std::int64_t ModificationTime(const std::string& name) {
    struct stat status = {};
    if (stat(PathOf(name).c_str(), &status) != 0) return -1;
    return status.st_mtime;
  }
};

// Why a limit on the file size cannot apply to the Windows program.
const char kFileSizeUnderWine[] =
    "wine difference: wine leaves SIGXFSZ at its default, so a write past the "
    "limit ends the process instead of failing";

// Why the Windows program does not leave an empty output as it is.
const char kEmptyOutputUnderWine[] =
    "the Windows program replaces an existing output with CREATE_ALWAYS, "
    "which empties even an empty file again and gives it a new modification "
    "time";

// ---------------------------------------------------------------------------
// A new output is written at once; an existing one only after the answer
// "yes", whatever its name or its date.

TEST_F(OutputTest, NewOutputIsWrittenWithoutQuestion) {
  RunResult result =
      Run(Words("write last 3 bytes of values.bin to new.bin"), "no\n");
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.Output, Printed(Done()));
  EXPECT_EQ(FileContent("new.bin"), ValuesText().substr(997));
}

// An answer to the question before out.bin is overwritten.
TEST_F(OutputTest, OverwritesOnlyAfterYes) {
  struct AnswerCase {
    const char* Name;
    std::string Input;
    bool Overwrites;
  };
  const AnswerCase cases[] = {{"Yes", "yes\n", true},
                              {"UpperCaseYes", "YES\r\n", true},
                              {"SpacedQuotedYes", "  \"Yes\" \n", true},
                              {"QuotedYes", "\"yes\"\n", true},
                              {"YesWithoutLineEnd", "yEs", true},
                              {"SingleLetter", "y\n", false},
                              {"No", "no\n", false},
                              {"EmptyLine", "\n", false},
                              {"EndOfInput", "", false},
                              {"YesWithMoreWords", "yes please\n", false},
                              {"YesWithTab", "yes\t\n", false},
                              {"YesWithFullStop", "YES.\n", false}};
  const std::string old_content = "old content, longer than the new part";
  for (const AnswerCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    MakeFile("out.bin", old_content);
    SetLongAgo("out.bin");
    RunResult result = Run(
        Words("write last 10 bytes of values.bin to out.bin"), test_case.Input);
    EXPECT_TRUE(EndedNormally(result));
    if (test_case.Overwrites) {
      EXPECT_EQ(result.Output,
                Printed(Joined(OverwriteQuestion("out.bin"), Done())));
      EXPECT_EQ(FileContent("out.bin"), ValuesText().substr(990));
    } else {
      EXPECT_EQ(result.Output, Printed(Joined(OverwriteQuestion("out.bin"),
                                              NotOverwritten("out.bin"))));
      EXPECT_EQ(FileContent("out.bin"), old_content);
      EXPECT_EQ(ModificationTime("out.bin"), kLongAgo);
    }
  }
}

// On Windows "out.bin:notes" names a stream of out.bin, which the output
// would truncate as much as the file: the question is asked as for out.bin.
// Elsewhere it is the name of another file, a new one here. Wine has no
// streams, so only the answer "no" shows the same under wine as on Windows.
TEST_F(OutputTest, AStreamOfAnExistingFileIsAskedAbout) {
  MakeFile("out.bin", "old content");
  RunResult result =
      Run(Words("write last 10 bytes of values.bin to out.bin:notes"), "no\n");
  EXPECT_TRUE(EndedNormally(result));
  if (IsWindowsProgram()) {
    EXPECT_EQ(result.Output, Printed(Joined(OverwriteQuestion("out.bin:notes"),
                                            NotOverwritten("out.bin:notes"))));
  } else {
    EXPECT_EQ(result.Output, Printed(Done()));
    EXPECT_EQ(FileContent("out.bin:notes"), ValuesText().substr(990));
  }
  EXPECT_EQ(FileContent("out.bin"), "old content");
}

// Colons are common in Linux file names. Under wine such a name, which would
// be a stream on NTFS, is the Linux file with the colon, and the output
// empties that file: the question is asked for it as for any file, and
// elsewhere the name is an ordinary one.
TEST_F(OutputTest, AnExistingFileNamedWithAColonIsAskedAbout) {
  struct ColonCase {
    const char* Output;
    std::string Answer;
    bool Replaced;
  };
  for (const ColonCase& test_case :
       {ColonCase{"backup-10:00.log", "no\n", false},
        ColonCase{"host:8080", "no\n", false},
        ColonCase{"host:8080", "yes\n", true}}) {
    SCOPED_TRACE(std::string(test_case.Output) + " " + test_case.Answer);
    SetUp();
    MakeFile(test_case.Output, "old content");
    RunResult result =
        Run(Words(std::string("write last 10 bytes of values.bin to ") +
                  test_case.Output),
            test_case.Answer);
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(
        result.Output,
        Printed(Joined(
            OverwriteQuestion(test_case.Output),
            test_case.Replaced ? Done() : NotOverwritten(test_case.Output))));
    EXPECT_EQ(FileContent(test_case.Output),
              test_case.Replaced ? ValuesText().substr(990) : "old content");
  }
}

// A bind mount of the working directory on its folder "mirror", which shows
// the same files under other names, until the object goes away.
class BindMount {
 public:
  explicit BindMount(const std::string& folder) : mirror_(folder + "mirror") {
    if (mkdir(mirror_.c_str(), 0755) != 0 ||
        mount(folder.c_str(), mirror_.c_str(), nullptr, MS_BIND, nullptr) !=
            0) {
      failure_ = std::string("no bind mount: ") + std::strerror(errno);
    }
  }
  ~BindMount() {
    if (failure_.empty()) umount2(mirror_.c_str(), MNT_DETACH);
  }
  BindMount(const BindMount&) = delete;
  BindMount& operator=(const BindMount&) = delete;

  // Why there is none; "" while it is mounted.
  const std::string& Failure() const { return failure_; }

 private:
  std::string mirror_;
  std::string failure_;
};

// The output is the source itself, by its own name, a hard link, a symbolic
// link or a bind mount of its folder: after "yes" it holds the part alone,
// which was taken from it before it was emptied.
TEST_F(OutputTest, OutputOverItsOwnSourceKeepsOnlyThePart) {
  struct OwnSourceCase {
    const char* Name;
    // The name of values.bin that the output is given.
    const char* Output;
    bool BindMounted;
  };
  const OwnSourceCase cases[] = {{"SameName", "values.bin", false},
                                 {"HardLink", "hard.bin", false},
                                 {"SymbolicLink", "soft.bin", false},
                                 {"BindMount", "mirror/values.bin", true}};
  for (const OwnSourceCase& test_case : cases) {
    for (bool first : {true, false}) {
      SCOPED_TRACE(std::string(test_case.Name) +
                   (first ? ", first" : ", last"));
      SetUp();
      ASSERT_EQ(link(PathOf("values.bin").c_str(), PathOf("hard.bin").c_str()),
                0);
      ASSERT_EQ(symlink("values.bin", PathOf("soft.bin").c_str()), 0);
      std::optional<BindMount> bound;
      if (test_case.BindMounted) {
        if (geteuid() != 0) continue;
        bound.emplace(PathOf(""));
        ASSERT_EQ(bound->Failure(), "");
      }
      const std::string count = first ? "600" : "5";
      RunResult result =
          Run(Words(std::string("write ") + (first ? "first " : "last ") +
                    count + " bytes of values.bin to " + test_case.Output),
              "yes\n");
      EXPECT_TRUE(EndedNormally(result));
      EXPECT_EQ(result.Output,
                Printed(Joined(OverwriteQuestion(test_case.Output), Done())));
      EXPECT_EQ(FileContent("values.bin"),
                first ? ValuesText().substr(0, 600) : ValuesText().substr(995));
    }
  }
}

TEST_F(OutputTest, EmptyPartEmptiesConfirmedOutput) {
  MakeFile("out.bin", "old content");
  RunResult result =
      Run(Words("write first 0 bytes of values.bin to out.bin"), "yes\n");
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.Output,
            Printed(Joined(OverwriteQuestion("out.bin"), Done())));
  EXPECT_EQ(FileContent("out.bin"), "");
}

// Outputs dated before 1980 or after 2107, as files of reproducible builds
// and package stores are (1970): they exist all the same, and are replaced
// only after the question.
TEST_F(OutputTest, OutputDatedOutsideDosTimeIsReplacedOnlyAfterTheQuestion) {
  struct DatedOutputCase {
    const char* Name;
    int Year;
    std::string Answer;
    bool Replaced;
  };
  const DatedOutputCase cases[] = {{"In1970Kept", 1970, "\n", false},
                                   {"In1970Replaced", 1970, "yes\n", true},
                                   {"In2110Kept", 2110, "\n", false},
                                   {"In2110Replaced", 2110, "yes\n", true}};
  for (const DatedOutputCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    std::tm day = {};
    day.tm_year = test_case.Year - 1900;
    day.tm_mon = 0;
    day.tm_mday = 1;
    timeval times[2] = {{timegm(&day), 0}, {timegm(&day), 0}};
    ASSERT_EQ(utimes(PathOf("old.txt").c_str(), times), 0);
    RunResult result = Run(
        Command("write first 3 bytes of a.txt to old.txt", test_case.Answer));
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output,
              Printed(Joined(
                  OverwriteQuestion("old.txt"),
                  test_case.Replaced ? Done() : NotOverwritten("old.txt"))));
    EXPECT_EQ(FileContent("old.txt"), test_case.Replaced ? "abc" : OldText());
  }
}

// A part of 0 bytes written over an existing output that is empty already:
// the file is left as it is, its modification time included. Emptying it
// again would change nothing of its content, but the close of a file cut on
// ext4 waits for it to reach the disk.
TEST_F(OutputTest, AnEmptyPartOverAnEmptyOutputLeavesItAsItIs) {
  if (IsWindowsProgram()) GTEST_SKIP() << kEmptyOutputUnderWine;
  MakeFile("empty.txt", "");
  SetLongAgo("empty.txt");
  RunResult result =
      Run(Command("write first 0 bytes of a.txt to empty.txt", "yes\n"));
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.Output,
            Printed(Joined(OverwriteQuestion("empty.txt"), Done())));
  EXPECT_EQ(FileContent("empty.txt"), "");
  struct stat status;
  ASSERT_EQ(stat(PathOf("empty.txt").c_str(), &status), 0);
  EXPECT_EQ(status.st_mtim.tv_sec, kLongAgo);
  EXPECT_EQ(status.st_mtim.tv_nsec, 0);
}

// ---------------------------------------------------------------------------
// Outputs that cannot be written: a name that is no file, a device that takes
// nothing, and a file that another program holds open, for reading, writing
// or both.

// An output name that cannot be written, or a device.
TEST_F(OutputTest, ReportsWhatBecameOfTheWrite) {
  struct OutputCase {
    const char* Name;
    std::string Output;
    bool AsksFirst;
    Lines LastLines;
  };
  const OutputCase cases[] = {
      {"Directory", "sub", false, WriteFailure("sub")},
      {"MissingFolder", "nodir/out.bin", false, WriteFailure("nodir/out.bin")},
      {"FullDevice", "/dev/full", true, WriteFailure("/dev/full")},
      {"NullDevice", "/dev/null", true, Done()}};
  for (const OutputCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    ASSERT_EQ(mkdir(PathOf("sub").c_str(), 0755), 0);
    RunResult result =
        Run(Words("write first 10 bytes of values.bin to " + test_case.Output),
            "yes\n");
    EXPECT_TRUE(EndedNormally(result));
    Lines expected = test_case.LastLines;
    if (test_case.AsksFirst) {
      expected = Joined(OverwriteQuestion(test_case.Output), expected);
    }
    EXPECT_EQ(result.Output, Printed(expected));
    struct stat status = {};
    EXPECT_TRUE(stat(PathOf("sub").c_str(), &status) == 0 &&
                S_ISDIR(status.st_mode));
    EXPECT_FALSE(std::filesystem::exists(PathOf("nodir")));
  }
}

TEST_F(OutputTest, OutputHeldOpenKeepsItsContent) {
  if (IsPosixOnlyProgram()) GTEST_SKIP() << LinuxOnly();
  for (const HoldAccessRow& access : kHoldAccesses) {
    SCOPED_TRACE(access.Name);
    SetUp();
    MakeFile("out.bin", "old content");
    FileHolder holder(PathOf("out.bin"), access.Access);
    ASSERT_EQ(holder.Failure(), "");
    RunResult result =
        Run(Words("write first 10 bytes of values.bin to out.bin"), "yes\n");
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output, Printed(Joined(OverwriteQuestion("out.bin"),
                                            WriteFailure("out.bin"))));
    EXPECT_EQ(FileContent("out.bin"), "old content");
  }
}

// ---------------------------------------------------------------------------
// An output on a network share: its client refuses the lease with EAGAIN,
// which there is no sign of another process, and the file is written without
// exclusion. On a local file system EAGAIN means that another process has
// the file open: it is refused, an existing file keeps its bytes, and a file
// that the refused run created is gone again. What every error means on every
// file system is the table of platform/linux/file_lease_test.cc; these cases
// stand for the wiring, on Linux only, as the library works on Linux's
// leases.

TEST_F(OutputTest, AnOutputOnANetworkShareIsWrittenWithoutExclusion) {
  if (std::string why = WhyNoPreload(); !why.empty()) GTEST_SKIP() << why;
  if (IsPosixOnlyProgram()) GTEST_SKIP() << LinuxOnly();
  struct ShareCase {
    const char* Name;
    // The file system type of the output; nothing for its real one.
    std::optional<std::uint32_t> Type;
    const char* Output;
    std::string Answers;
    Lines Expected;
    // What the output holds afterwards; nothing when it does not exist.
    std::optional<std::string> Content;
  };
  const ShareCase cases[] = {
      {"NewOnNfs", NFS_SUPER_MAGIC, "new.txt", "", Done(), "abc"},
      {"ExistingOnSmb2", SMB2_SUPER_MAGIC, "old.txt", "yes\n",
       Joined(OverwriteQuestion("old.txt"), Done()), "abc"},
      {"NewOnCeph", CEPH_SUPER_MAGIC, "new.txt", "", Done(), "abc"},
      {"NewOnAfs", AFS_SUPER_MAGIC, "new.txt", "", Done(), "abc"},
      {"NewOnKernelAfs", AFS_FS_MAGIC, "new.txt", "", Done(), "abc"},
      {"NewRefusedOnExt4", EXT4_SUPER_MAGIC, "new.txt", "",
       WriteFailure("new.txt"), std::nullopt},
      {"NewRefusedWhereItLies", std::nullopt, "new.txt", "",
       WriteFailure("new.txt"), std::nullopt},
      {"ExistingRefusedWhereItLies", std::nullopt, "old.txt", "yes\n",
       Joined(OverwriteQuestion("old.txt"), WriteFailure("old.txt")),
       OldText()}};
  for (const ShareCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    std::vector<std::string> settings = {"SNIPWELL_E2E_SHARED_FILE=" +
                                         PathOf(test_case.Output)};
    if (test_case.Type) {
      settings.push_back("SNIPWELL_E2E_SHARE_TYPE=" +
                         std::to_string(*test_case.Type));
    }
    RunOptions options = Command(
        std::string("write first 3 bytes of a.txt to ") + test_case.Output,
        test_case.Answers);
    options.Environment = Preloaded(PreloadLibrary("network_share"), settings);
    RunResult result = Run(options);
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output, Printed(test_case.Expected));
    EXPECT_EQ(FileContent(test_case.Output), test_case.Content);
  }
}

// The lease of a new output is refused, and at that very moment another
// process renames a file of its own onto the output's name. The refused
// output is removed only while its name still leads to the file that the run
// created: the other process's file keeps the name and its content.
TEST_F(OutputTest, ARefusedNewOutputIsRemovedOnlyWhileTheNameIsItsOwn) {
  if (std::string why = WhyNoPreload(); !why.empty()) GTEST_SKIP() << why;
  if (IsPosixOnlyProgram()) GTEST_SKIP() << LinuxOnly();
  MakeFile("theirs.txt", "another program's file");
  RunOptions options = Command("write first 3 bytes of a.txt to new.txt", "");
  options.Environment = Preloaded(
      PreloadLibrary("network_share"),
      {"SNIPWELL_E2E_SHARED_FILE=" + PathOf("new.txt"),
       "SNIPWELL_E2E_MOVED_ONTO_SHARED_FILE=" + PathOf("theirs.txt")});
  RunResult result = Run(options);
  ASSERT_FALSE(FileContent("theirs.txt").has_value())
      << "the other file was not moved onto the output's name";
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.Output, Printed(WriteFailure("new.txt")));
  EXPECT_EQ(FileContent("new.txt"), "another program's file");
}

// ---------------------------------------------------------------------------
// A block device as the output: the part would cover only its first bytes.
// The preloaded library makes old.txt look like one, so that a program that
// wrote to it anyway would leave the part in its bytes. Which kinds of file
// are refused is the table of platform/file_type_posix_test.cc; these cases
// stand for the wiring, that the program refuses by the status of the open
// output before anything of it has changed.

TEST_F(OutputTest, ABlockDeviceIsNoOutput) {
  if (std::string why = WhyNoPreload(); !why.empty()) GTEST_SKIP() << why;
  struct DeviceCase {
    const char* Name;
    // The file that looks like a block device.
    const char* Disguised;
    Lines Expected;
    std::string Content;
  };
  const DeviceCase cases[] = {
      {"Refused", "old.txt",
       Joined(OverwriteQuestion("old.txt"), WriteFailure("old.txt")),
       OldText()},
      // With another file disguised, the library changes nothing.
      {"OtherFileDisguised", "a.txt",
       Joined(OverwriteQuestion("old.txt"), Done()), "abc"}};
  for (const DeviceCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    RunOptions options =
        Command("write first 3 bytes of a.txt to old.txt", "yes\n");
    options.Environment =
        Preloaded(PreloadLibrary("block_device"),
                  {"SNIPWELL_E2E_BLOCK_DEVICE=" + PathOf(test_case.Disguised)});
    RunResult result = Run(options);
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output, Printed(test_case.Expected));
    EXPECT_EQ(FileContent("old.txt"), test_case.Content);
  }
}

// ---------------------------------------------------------------------------
// An output that another process moves away or removes while the program
// writes it slowly: the name no longer leads to the file that was written,
// and the part is not found under it. A lease does not keep others from
// renaming or removing a name. The working directory holds dir/ for the
// output, as dir/new.txt.

TEST_F(OutputTest, AnOutputMovedAwayOrRemovedWhileWrittenIsNotDone) {
  if (std::string why = WhyNoPreload(); !why.empty()) GTEST_SKIP() << why;
  struct MovedCase {
    const char* Name;
    // What the other process does, below the working directory `at`; true
    // when it has done it.
    std::function<bool(const std::string& at)> Move;
  };
  const MovedCase cases[] = {
      {"FileRenamed",
       [](const std::string& at) {
         return rename((at + "dir/new.txt").c_str(),
                       (at + "dir/moved.txt").c_str()) == 0;
       }},
      {"FolderRenamed",
       [](const std::string& at) {
         return rename((at + "dir").c_str(), (at + "moved").c_str()) == 0;
       }},
      {"LinkedElsewhereAndRemoved",
       [](const std::string& at) {
         return link((at + "dir/new.txt").c_str(),
                     (at + "elsewhere.txt").c_str()) == 0 &&
                unlink((at + "dir/new.txt").c_str()) == 0;
       }},
      // The bytes written are then gone.
      {"FileRemoved", [](const std::string& at) {
         return unlink((at + "dir/new.txt").c_str()) == 0;
       }}};
  // A new output is copied to by the kernel, an existing one written after
  // the question. Both are taken where no unnamed file can be made
  // (TakeAwayUnnamedFiles): a new output then has a name to move while it
  // is written, and an existing one is written from memory, with no aside
  // file before the question whose copy would be slowed first.
  for (bool exists : {false, true}) {
    for (const MovedCase& test_case : cases) {
      SCOPED_TRACE(std::string(test_case.Name) + (exists ? ", old" : ", new"));
      SetUp();
      ASSERT_EQ(mkdir(PathOf("dir").c_str(), 0755), 0);
      if (exists) MakeFile("dir/new.txt", OldText());
      RunOptions options =
          Command("write first 3 bytes of a.txt to dir/new.txt", "yes\n");
      TakeAwayUnnamedFiles(&options);
      bool moved = false;
      RunResult result = RunSlowed(
          options, "write", milliseconds(1000),
          [&] { return test_case.Move(PathOf("")); }, &moved);
      ASSERT_TRUE(moved) << "the output was not moved during the write";
      EXPECT_TRUE(EndedNormally(result));
      const Lines failure = WriteFailure("dir/new.txt");
      EXPECT_EQ(
          result.Output,
          Printed(exists ? Joined(OverwriteQuestion("dir/new.txt"), failure)
                         : failure));
      EXPECT_FALSE(FileContent("dir/new.txt").has_value());
    }
  }
}

// A new output that has no name until it is complete: its folder is moved
// away while the part is copied, or another process gives a file of its own
// the name meanwhile. The part is not found under the name, nothing of it is
// left under the name or in the moved folder, and the other file keeps the
// name and its content.
TEST_F(OutputTest, AnUnnamedOutputWhoseNameIsTakenOrMovedIsNotDone) {
  if (std::string why = WhyNoPreload(); !why.empty()) GTEST_SKIP() << why;
  if (!MakesNewOutputsUnnamed(PathOf(""))) {
    GTEST_SKIP() << "the program creates new outputs here under their names";
  }
  struct TakenCase {
    const char* Name;
    // What the other process does, below the working directory `at`; true
    // when it has done it.
    std::function<bool(const std::string& at)> Meanwhile;
    // What dir/new.txt holds afterwards.
    std::optional<std::string> Content;
  };
  const TakenCase cases[] = {
      {"FolderRenamed",
       [](const std::string& at) {
         return rename((at + "dir").c_str(), (at + "moved").c_str()) == 0;
       },
       std::nullopt},
      {"NameTaken",
       [](const std::string& at) {
         return WriteFileBytes(at + "dir/new.txt", "theirs");
       },
       "theirs"},
      {"NameTakenByALink",
       [](const std::string& at) {
         return symlink("missing", (at + "dir/new.txt").c_str()) == 0;
       },
       std::nullopt}};
  for (const TakenCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    ASSERT_EQ(mkdir(PathOf("dir").c_str(), 0755), 0);
    bool acted = false;
    RunResult result = RunSlowed(
        Command("write first 3 bytes of a.txt to dir/new.txt", ""), "write",
        milliseconds(1000), [&] { return test_case.Meanwhile(PathOf("")); },
        &acted);
    ASSERT_TRUE(acted) << "nothing was done during the write";
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output, Printed(WriteFailure("dir/new.txt")));
    EXPECT_EQ(FileContent("dir/new.txt"), test_case.Content);
    for (const char* folder : {"dir", "moved"}) {
      std::error_code error;
      for (const auto& entry :
           std::filesystem::directory_iterator(PathOf(folder), error)) {
        EXPECT_EQ(entry.path().filename(), "new.txt") << "left behind";
      }
    }
  }
}

// The output's name leads, once the part is written, to a file of the same
// inode number on another file system, as the preloaded library makes it
// seem: that is another file, and the part is not found under the name.
TEST_F(OutputTest, AnOutputWhoseNameLeadsToAnotherFileSystemIsNotDone) {
  if (std::string why = WhyNoPreload(); !why.empty()) GTEST_SKIP() << why;
  struct DeviceCase {
    const char* Name;
    // The file whose name the library moves to another device.
    const char* Moved;
    Lines Expected;
  };
  const DeviceCase cases[] = {
      {"OutputMoved", "new.txt", WriteFailure("new.txt")},
      // With another file's name moved, the library changes nothing.
      {"OtherFileMoved", "a.txt", Done()}};
  for (const DeviceCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    RunOptions options = Command("write first 3 bytes of a.txt to new.txt", "");
    options.Environment =
        Preloaded(PreloadLibrary("block_device"),
                  {"SNIPWELL_E2E_OTHER_DEVICE=" + PathOf(test_case.Moved)});
    RunResult result = Run(options);
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output, Printed(test_case.Expected));
  }
}

// The output name leads to the file through a symbolic link of the file or of
// its folder: the part is found under the name, and it is done.
TEST_F(OutputTest, AnOutputReachedThroughSymbolicLinksIsDone) {
  struct LinkedCase {
    const char* Name;
    const char* Output;
  };
  const LinkedCase cases[] = {{"LinkedFile", "link.txt"},
                              {"LinkedFolder", "folder-link/new.txt"}};
  for (const LinkedCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    ASSERT_EQ(mkdir(PathOf("dir").c_str(), 0755), 0);
    ASSERT_EQ(symlink("dir/new.txt", PathOf("link.txt").c_str()), 0);
    ASSERT_EQ(symlink("dir", PathOf("folder-link").c_str()), 0);
    RunResult result = Run(Command(
        std::string("write first 3 bytes of a.txt to ") + test_case.Output,
        ""));
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output, Printed(Done()));
    EXPECT_EQ(FileContent("dir/new.txt"), "abc");
  }
}

// ---------------------------------------------------------------------------
// The output is closed as soon as its write has failed, before the message
// and the final wait: during the final wait no process holds it open any
// more, so nothing keeps it leased from others.

// The files that the program writes are limited to 1 byte, so the write of
// the part fails after its first byte. Standard input is a FIFO that the test
// holds open, and writes the answers into: the final wait lasts until the
// test has looked, and no longer. The output is a new one, created under its
// name so that the byte written is seen there, or an existing one replaced
// after "yes".
TEST_F(OutputTest, AnOutputIsClosedBeforeTheFinalWaitAfterAFailedWrite) {
  if (IsWindowsProgram()) GTEST_SKIP() << kFileSizeUnderWine;
  struct ClosedCase {
    const char* Name;
    const char* Output;
    std::string Answers;
    Lines Expected;
  };
  const ClosedCase cases[] = {
      {"NewOutput", "new.txt", "", WriteFailure("new.txt")},
      {"ConfirmedOutput", "old.txt", "yes\n",
       Joined(OverwriteQuestion("old.txt"), WriteFailure("old.txt"))}};
  for (const ClosedCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    const std::string output = test_case.Output;
    RunOptions options =
        Command("write first 3 bytes of a.txt to " + output, "");
    if (test_case.Answers.empty()) {
      if (!WhyNoPreload().empty()) continue;
      TakeAwayUnnamedFiles(&options);
    }
    const std::string answers = PathOf("answers");
    ASSERT_EQ(mkfifo(answers.c_str(), 0644), 0);
    options.InputKind = InputKind::kPath;
    options.InputPath = answers;
    options.OutputKind = OutputKind::kPipe;
    options.Limits = {{RLIMIT_FSIZE, 1}};
    bool written = false;
    bool closed = false;
    std::thread looker([&] {
      const Clock::time_point deadline = Clock::now() + kHangLimit;
      int writer = -1;
      AwaitUntil(deadline, [&] {
        writer = open(answers.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        return writer >= 0;
      });
      const std::string& typed = test_case.Answers;
      bool answered =
          writer >= 0 && write(writer, typed.data(), typed.size()) ==
                             static_cast<ssize_t>(typed.size());
      written = answered && AwaitUntil(deadline, [&] {
                  return FileContent(output).value_or("").size() == 1;
                });
      closed = written && AwaitUntil(deadline, [&] {
                 return !SomeProcessHasOpen(PathOf(output));
               });
      if (writer >= 0) close(writer);
    });
    RunResult result = Run(options);
    looker.join();
    ASSERT_TRUE(written) << "the first byte was never written";
    EXPECT_TRUE(closed) << "the output was still open in the final wait";
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output, Printed(test_case.Expected));
    EXPECT_EQ(FileContent(output), "a");
  }
}

// ---------------------------------------------------------------------------
// A FIFO as the output: the part goes to its reader, and "Done." only when
// the reader took it.

// The part written into out.fifo, who reads it, and how the run ends.
struct FifoOutputCase {
  const char* Name;
  std::size_t PartSize;
  // How many bytes the reader takes before it leaves; nothing: no reader.
  std::optional<std::size_t> ReaderTakes;
  bool Done;
};

class FifoOutputTest : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    MakeFile("big.txt", CountingText(300000));
    ASSERT_EQ(mkfifo(PathOf("out.fifo").c_str(), 0644), 0);
  }

  void ExpectRun(const FifoOutputCase& test_case) {
    const std::string part = CountingText(test_case.PartSize);
    std::optional<FifoReader> reader;
    if (test_case.ReaderTakes) {
      reader.emplace(PathOf("out.fifo"), *test_case.ReaderTakes,
                     Clock::now() + kHangLimit);
      ASSERT_TRUE(reader->IsOpen());
    }
    // The FIFO exists, so the program asks before it writes.
    RunResult result =
        Run(Command("write first " + std::to_string(test_case.PartSize) +
                        " bytes of big.txt to out.fifo",
                    "yes\n"));
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(
        result.Output,
        Printed(Joined(OverwriteQuestion("out.fifo"),
                       test_case.Done ? Done() : WriteFailure("out.fifo"))));
    if (reader) {
      EXPECT_TRUE(
          SameBytes(reader->Taken(), part.substr(0, *test_case.ReaderTakes)));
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
    SCOPED_TRACE(test_case.Name);
    SetUp();
    ExpectRun(test_case);
  }
}

// A FIFO keeps no bytes to be found under its name, so any name will do:
// renamed by another process while the part goes to its reader, it is done
// all the same. Removed, it has no name left, and the write error follows.
// The write is slowed so that the other process acts while it goes on.
TEST_F(FifoOutputTest, IsDoneWhileItHasAName) {
  if (std::string why = WhyNoPreload(); !why.empty()) GTEST_SKIP() << why;
  struct NamedFifoCase {
    const char* Name;
    // What the other process does to out.fifo, in the working directory
    // `at`; true when it has done it.
    std::function<bool(const std::string& at)> Meanwhile;
    bool Done;
  };
  const NamedFifoCase cases[] = {
      {"Renamed",
       [](const std::string& at) {
         return rename((at + "out.fifo").c_str(),
                       (at + "moved.fifo").c_str()) == 0;
       },
       true},
      {"Removed",
       [](const std::string& at) {
         return unlink((at + "out.fifo").c_str()) == 0;
       },
       false}};
  for (const NamedFifoCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    FifoReader reader(PathOf("out.fifo"), 10, Clock::now() + kHangLimit);
    ASSERT_TRUE(reader.IsOpen());
    bool acted = false;
    RunResult result = RunSlowed(
        Command("write first 10 bytes of big.txt to out.fifo", "yes\n"),
        "write", milliseconds(500),
        [&] { return test_case.Meanwhile(PathOf("")); }, &acted);
    ASSERT_TRUE(acted) << "out.fifo was not changed during the write";
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(
        result.Output,
        Printed(Joined(OverwriteQuestion("out.fifo"),
                       test_case.Done ? Done() : WriteFailure("out.fifo"))));
    EXPECT_EQ(reader.Taken(), CountingText(10));
  }
}

// ---------------------------------------------------------------------------
// Outputs in folders that may be written but not listed, run as an
// unprivileged user: the user's own folder of mode 0311, and root's drop box
// of mode 0733, as on a file server, each with an old.txt of the user's. A
// file is opened by its name without the right to list its folder, so the
// search of the folder, which fails there, proves nothing: an existing file
// is replaced only after the question. Linux looks the name up by itself and
// writes a new file at once. Wine, which looks into a folder by listing it
// when a name is not there as written, cannot tell a new name free, and
// cannot create the file either: the question is asked, as the file may be
// there, and after "yes" the create fails. (Windows itself tells the name
// free by the name alone, and writes the file at once.)

using UnprivilegedOutputTest = OutputTest;

TEST_F(UnprivilegedOutputTest,
       AnOutputInAFolderThatCannotBeListedIsReplacedOnlyAfterYes) {
  UnprivilegedUser user;
  if (!user.Unavailable().empty()) GTEST_SKIP() << user.Unavailable();
  struct UnlistedCase {
    const char* Name;
    const char* Output;
    std::string Answer;
    Lines Expected;
    // What the output holds afterwards; nothing when it does not exist.
    std::optional<std::string> Content;
  };
  const UnlistedCase cases[] = {
      {"OwnFolderKept", "own/old.txt", "no\n",
       Joined(OverwriteQuestion("own/old.txt"), NotOverwritten("own/old.txt")),
       OldText()},
      {"OwnFolderReplaced", "own/old.txt", "yes\n",
       Joined(OverwriteQuestion("own/old.txt"), Done()), "abc"},
      {"DropBoxKept", "drop/old.txt", "\n",
       Joined(OverwriteQuestion("drop/old.txt"),
              NotOverwritten("drop/old.txt")),
       OldText()},
      {"DropBoxReplaced", "drop/old.txt", "yes\n",
       Joined(OverwriteQuestion("drop/old.txt"), Done()), "abc"},
      {"NewInOwnFolder", "own/new.txt", "yes\n",
       IsWindowsProgram() ? Joined(OverwriteQuestion("own/new.txt"),
                                   WriteFailure("own/new.txt"))
                          : Done(),
       IsWindowsProgram() ? std::nullopt : std::optional<std::string>("abc")},
      {"NewInDropBox", "drop/new.txt", "yes\n",
       IsWindowsProgram() ? Joined(OverwriteQuestion("drop/new.txt"),
                                   WriteFailure("drop/new.txt"))
                          : Done(),
       IsWindowsProgram() ? std::nullopt : std::optional<std::string>("abc")}};
  for (const UnlistedCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    for (const char* folder : {"own", "drop"}) {
      ASSERT_EQ(mkdir(PathOf(folder).c_str(), 0755), 0);
      MakeFile(std::string(folder) + "/old.txt", OldText());
      ASSERT_TRUE(user.Own(PathOf(std::string(folder) + "/old.txt")));
    }
    ASSERT_TRUE(user.Own(PathOf("")) && user.Own(PathOf("a.txt")) &&
                user.Own(PathOf("own")));
    ASSERT_EQ(chmod(PathOf("own").c_str(), 0311), 0);
    ASSERT_EQ(chmod(PathOf("drop").c_str(), 0733), 0);
    RunOptions options = Command(
        std::string("write first 3 bytes of a.txt to ") + test_case.Output,
        test_case.Answer);
    user.RunAs(&options);
    RunResult result = Run(options);
    EXPECT_TRUE(EndedNormally(result)) << result.ErrorOutput;
    EXPECT_EQ(result.Output, Printed(test_case.Expected));
    EXPECT_EQ(FileContent(test_case.Output), test_case.Content);
  }
}

// ---------------------------------------------------------------------------
// A limit on the file size of the process.

// The size of the files that the program writes is limited to 1 MiB, and
// big.txt holds 3 MB.
class FileSizeLimitTest : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    if (IsWindowsProgram()) GTEST_SKIP() << kFileSizeUnderWine;
    MakeFile("big.txt", BigText());
  }

  static std::string BigText() { return CountingText(3 * kMegabyte); }

  RunResult RunLimited(const std::string& command, const std::string& input,
                       bool named = false) {
    RunOptions options;
    options.Arguments = Words(command);
    options.Input = input;
    options.Limits = {{RLIMIT_FSIZE, kMebibyte}};
    if (named) TakeAwayUnnamedFiles(&options);
    return Run(options);
  }
};

// A "write" under the limit, and how many bytes of big.txt the output file
// holds afterwards. A new output whose write failed has no name where it
// was made unnamed, and keeps what was stored where it was created under
// its name, as any failed write leaves a file.
TEST_F(FileSizeLimitTest, StoresUpToTheLimitAndReportsTheRest) {
  struct SizeLimitCase {
    const char* Name;
    std::string Command;
    std::string Answers;
    // The new output is created under its name (TakeAwayUnnamedFiles).
    bool Named;
    Lines Expected;
    const char* File;
    std::size_t Stored;
    // A new output whose write failed, which is left under its name only
    // where it was created there.
    bool FailedNewOutput;
  };
  const SizeLimitCase cases[] = {
      {"NewFile", "write first 3 MB of big.txt to new.txt", "", false,
       WriteFailure("new.txt"), "new.txt", kMebibyte, true},
      {"NewFileCreatedUnderItsName", "write first 3 MB of big.txt to new.txt",
       "", true, WriteFailure("new.txt"), "new.txt", kMebibyte, true},
      {"ConfirmedOverwrite", "write first 3 MB of big.txt to old.txt", "yes\n",
       false, Joined(OverwriteQuestion("old.txt"), WriteFailure("old.txt")),
       "old.txt", kMebibyte, false},
      {"PartAtTheLimit", "write first 1048576 bytes of big.txt to new.txt", "",
       false, Done(), "new.txt", kMebibyte, false}};
  for (const SizeLimitCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    SetUp();
    if (test_case.Named && !WhyNoPreload().empty()) continue;
    RunResult result =
        RunLimited(test_case.Command, test_case.Answers, test_case.Named);
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output, Printed(test_case.Expected));
    std::optional<std::string> stored = FileContent(test_case.File);
    if (test_case.FailedNewOutput && !test_case.Named &&
        MakesNewOutputsUnnamed(PathOf(""))) {
      EXPECT_FALSE(stored.has_value());
      continue;
    }
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(SameBytes(*stored, BigText().substr(0, test_case.Stored)));
  }
}

// The captured standard output is a file too: when it reaches the limit the
// output fails, which is a console failure whose line is lost as well.
TEST_F(FileSizeLimitTest, ConsoleOutputStopsAtTheLimit) {
  RunResult result = RunLimited("read first 3 MB of big.txt", "");
  EXPECT_TRUE(EndedWithCode(result, 1));
  EXPECT_EQ(result.ErrorOutput, "");
  EXPECT_TRUE(
      SameBytes(result.Output, PagerOutput(BigText()).substr(0, kMebibyte)));
  EXPECT_EQ(FileContent("big.txt"), BigText());
}

}  // namespace
}  // namespace e2e
