// The fixtures that the platform tests of every system build on: each test
// starts in a fresh scratch folder, which is removed at its end, with a source
// file in it where the test needs one, and with the process's standard input
// and output given back and the test's own streams closed where the test
// points the standard streams elsewhere.

#ifndef SNIPWELL_TEST_SCRATCH_FIXTURES_H_
#define SNIPWELL_TEST_SCRATCH_FIXTURES_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test/scratch.h"

namespace scratch {

class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_ = FreshFolder(); }
  void TearDown() override { RemoveFolder(); }

  // The scratch folder, ending in the separator of the system.
  std::string folder_;
};

// The folder holds source.dat, ten bytes "0123456789".
class SourceTest : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    source_ = folder_ + "source.dat";
    WriteWholeFile(source_, "0123456789");
  }

  std::string source_;
};

class StreamTest : public FolderTest {
 protected:
  void TearDown() override {
    RestoreStandardStreams();
    for (Stream stream : opened_) CloseStream(stream);
    FolderTest::TearDown();
  }

  // A stream that the fixture closes at the end of the test.
  Stream Keep(Stream stream) {
    EXPECT_NE(stream, kNoStream);
    opened_.push_back(stream);
    return stream;
  }

  std::vector<Stream> opened_;
};

}  // namespace scratch

#endif  // SNIPWELL_TEST_SCRATCH_FIXTURES_H_
