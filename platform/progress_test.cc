// Tests of the progress line, the same on every system: standard error that
// is no terminal or console, a pipe, a file or the null device, gets no
// line. The terminals and consoles that do get one are each system's own
// (progress_posix_test.cc, progress_win32_test.cc).

#include "platform/progress.h"

#include <gtest/gtest.h>

#include <string>

#include "test/scratch.h"
#include "test/scratch_fixtures.h"

namespace {

class PlatformProgressTest : public scratch::StreamTest {};

TEST_F(PlatformProgressTest, NoLineWhereStandardErrorIsNoTerminal) {
  scratch::Stream reader = scratch::kNoStream;
  scratch::Stream writer = scratch::kNoStream;
  scratch::MakePipe(&reader, &writer);
  Keep(reader);
  Keep(writer);
  std::string name = folder_ + "error.txt";
  scratch::WriteWholeFile(name, "");
  struct Case {
    const char* Name;
    scratch::Stream Stream;
  };
  for (const Case& c :
       {Case{"pipe", writer},
        Case{"file", Keep(scratch::OpenShared(name, scratch::Access::kWrite))},
        Case{"null device",
             Keep(scratch::OpenShared(scratch::NullDevice(),
                                      scratch::Access::kWrite))}}) {
    SCOPED_TRACE(c.Name);
    scratch::UseAsError(c.Stream);
    int width = platform::ProgressLineWidth();
    scratch::RestoreStandardStreams();
    EXPECT_EQ(width, 0);
  }
}

}  // namespace
