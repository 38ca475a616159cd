// Tests of the existence tests over the fake platform: which lookups make a
// name an existing source, and which prove an output name free, so that the
// question may be skipped.

#include "command/existing_file.h"

#include <gtest/gtest.h>

#include <string>

#include "test/fake_platform.h"
#include "test/run_program.h"

namespace {

using fake::Fake;

// What the fake holds under the name.
enum class Held { kNothing, kFile, kDirectory };

// A search that finds the name, or reports it free, settles both tests; the
// lookup by the name alone is asked only when the search failed, and only
// for the output. When that fails as well, the output may exist: the
// question is asked, even though nothing may be there.
TEST(ExistingFileTest, OnlyALookupThatTellsDecides) {
  struct Case {
    const char* Name;
    Held Entry;
    bool SearchFails;
    bool QueryFails;
    bool IsSource;
    bool IsOutput;
  };
  for (const Case& c : {
           Case{"FileFound", Held::kFile, false, false, true, true},
           Case{"DirectoryFound", Held::kDirectory, false, false, false, false},
           Case{"NothingFound", Held::kNothing, false, false, false, false},
           Case{"NothingFoundAndTheQueryWouldFail", Held::kNothing, false, true,
                false, false},
           Case{"SearchFailsQueryFindsTheFile", Held::kFile, true, false, false,
                true},
           Case{"SearchFailsQueryFindsADirectory", Held::kDirectory, true,
                false, false, false},
           Case{"SearchFailsQueryFindsNothing", Held::kNothing, true, false,
                false, false},
           Case{"BothFailOverAFile", Held::kFile, true, true, false, true},
           Case{"BothFailOverNothing", Held::kNothing, true, true, false, true},
       }) {
    SCOPED_TRACE(c.Name);
    harness::ResetProcess();
    if (c.Entry != Held::kNothing) {
      Fake.Files["out.dat"].IsDirectory = c.Entry == Held::kDirectory;
    }
    if (c.SearchFails) Fake.FailedSearches.insert("out.dat");
    if (c.QueryFails) Fake.FailedQueries.insert("out.dat");
    EXPECT_EQ(IsExistingFile("out.dat"), c.IsSource);
    EXPECT_EQ(IsExistingOutputFile("out.dat"), c.IsOutput);
  }
}

}  // namespace
