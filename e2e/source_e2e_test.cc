// End-to-end tests of the source file at the edges of a real system: a source
// on a network share, whose client refuses every lease, and a source that
// another process turns into a FIFO between the program's test of the name
// and its open. Libraries preloaded into the program stand in for the share
// and for the other process, so the cases run on every Linux machine; they
// cannot reach the Windows program under wine and are skipped there.

#include <sys/stat.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "program_test.h"

namespace e2e {
namespace {

using e2e::operator<<;

// The cases of sources, each with a.txt and old.txt in its working directory.
class SourceTest : public WorkingFileTest {};

// A run that must end by itself well within this; a hang is a failure of its
// own case, not a timeout of the suite.
constexpr std::chrono::milliseconds kHangLimit{15000};

// A command on a.txt, whose lease is refused with EAGAIN: on a network share
// (a type is given) that is no sign of another process, and the source is
// read without exclusion; on any other file system it is, and the source is
// refused as one that another process has open.
TEST_F(SourceTest, ASourceOnANetworkShareIsReadWithoutExclusion) {
  if (IsWindowsProgram()) GTEST_SKIP() << PreloadUnderWine();
  struct ShareCase {
    const char* name;
    // The file system type of a.txt; nothing for its real one.
    std::optional<std::string> type;
    std::string command;
    Lines expected;
    // What new.txt holds afterwards; nothing when it is not made.
    std::optional<std::string> written;
  };
  const ShareCase cases[] = {
      {"ReadOnNfs", "0x6969", "read first 3 bytes of a.txt", PagerLines("abc"),
       std::nullopt},
      {"WrittenOnSmb2",
       "0xFE534D42",
       "write last 4 bytes of a.txt to new.txt",
       {"Done."},
       "qrst"},
      {"ReadOnCifs", "0xFF534D42", "read first 3 bytes of a.txt",
       PagerLines("abc"), std::nullopt},
      {"ReadOn9p", "0x01021997", "read first 3 bytes of a.txt",
       PagerLines("abc"), std::nullopt},
      // A local file system: ext4, and the one the test runs on.
      {"RefusedOnExt4",
       "0xEF53",
       "read first 3 bytes of a.txt",
       {OpenFailure("a.txt")},
       std::nullopt},
      {"RefusedWhereItLies",
       std::nullopt,
       "read first 3 bytes of a.txt",
       {OpenFailure("a.txt")},
       std::nullopt},
      {"RefusedIntoFile",
       std::nullopt,
       "write last 4 bytes of a.txt to new.txt",
       {OpenFailure("a.txt")},
       std::nullopt}};
  for (const ShareCase& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    SetUp();
    std::vector<std::string> settings = {"SNIPWELL_E2E_SHARED_FILE=" +
                                         PathOf("a.txt")};
    if (test_case.type) {
      settings.push_back("SNIPWELL_E2E_SHARE_TYPE=" + *test_case.type);
    }
    RunOptions options;
    options.arguments = Words(test_case.command);
    options.environment = Preloaded(NetworkShareLibrary(), settings);
    options.time_limit = kHangLimit;
    RunResult result = Run(options);
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.output, ConsoleLines(test_case.expected));
    EXPECT_EQ(FileContent("a.txt"), SourceText());
    EXPECT_EQ(FileContent("new.txt"), test_case.written);
  }
}

// Another process puts a FIFO in the place of a.txt just before the open: the
// name was a file when the program looked at it, but what it opened is a
// stream of others, and it is refused as any FIFO is, without a byte taken.
TEST_F(SourceTest, ASourceThatTurnsIntoAFifoBeforeTheOpenIsRefused) {
  if (IsWindowsProgram()) GTEST_SKIP() << PreloadUnderWine();
  for (const char* command : {"read first 3 bytes of a.txt",
                              "write first 3 bytes of a.txt to new.txt"}) {
    SCOPED_TRACE(command);
    SetUp();
    RunOptions options;
    options.arguments = Words(command);
    options.environment =
        Preloaded(RemoveLibrary(), {"SNIPWELL_E2E_REMOVE_BEFORE_OPEN=a.txt",
                                    "SNIPWELL_E2E_FIFO_BEFORE_OPEN=1"});
    options.time_limit = kHangLimit;
    RunResult result = Run(options);
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.output, ConsoleLines({OpenFailure("a.txt")}));
    struct stat status;
    ASSERT_EQ(stat(PathOf("a.txt").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode)) << "the library made no FIFO";
    EXPECT_FALSE(FileContent("new.txt").has_value());
  }
}

}  // namespace
}  // namespace e2e
