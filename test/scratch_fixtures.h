// The fixtures that the platform tests of every system build on: each test
// starts in a fresh scratch folder, which is removed at its end, with a source
// file or the entries of a directory search in it where the test needs them,
// and with the process's standard input and output given back and the test's
// own streams closed where the test points the standard streams elsewhere.
// The tests of the exclusion itself are skipped where the file system cannot
// give it.

#ifndef SNIPWELL_TEST_SCRATCH_FIXTURES_H_
#define SNIPWELL_TEST_SCRATCH_FIXTURES_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/file_search.h"
#include "test/scratch.h"

namespace scratch {

class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    IgnoreExclusionBreaks();
    folder_ = FreshFolder();
  }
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

  // Opens source.dat with its exclusion, as the program opens its source or,
  // when `output`, its output (which empties it).
  bool OpenHeld(bool output, platform::FileHandle* file) {
    return output ? platform::CreateExclusiveForWriting(source_, file)
                  : platform::OpenExclusiveForReading(source_, file);
  }

  std::string source_;
};

// The folder holds a.txt, one byte "a", and the empty folder dir: a file and
// a folder for the directory search to find.
class SearchTest : public FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    WriteWholeFile(folder_ + "a.txt", "a");
    MakeFolder(folder_ + "dir");
  }

  // The directory search, or the lookup by the name alone, for the cases
  // that expect the same of both; and its name in a trace.
  static platform::Lookup LookUp(bool by_name_alone, const std::string& name,
                                 platform::FileEntry* entry) {
    return by_name_alone ? platform::QueryFileEntry(name, entry)
                         : platform::FindFileEntry(name, entry);
  }
  static std::string LookupName(bool by_name_alone) {
    return by_name_alone ? "query " : "search ";
  }

  // Expects the search for `name` in the folder to find an entry, a folder
  // or not as `is_directory` says, with a time that a DOS time can hold.
  void ExpectFound(const std::string& name, bool is_directory) {
    SCOPED_TRACE(name);
    platform::FileEntry entry;
    entry.IsDirectory = !is_directory;
    ASSERT_EQ(platform::FindFileEntry(folder_ + name, &entry),
              platform::Lookup::kFound);
    EXPECT_EQ(entry.IsDirectory, is_directory);
    EXPECT_TRUE(entry.HasDosTime);
  }
};

// The fixture `Base` (a FolderTest) for the tests of the exclusion itself:
// each is skipped, with the reason, where files of the folder cannot be held
// without sharing (a POSIX file system without leases).
template <typename Base>
class ExclusionTest : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    std::string reason = NoExclusionReason(this->folder_);
    if (!reason.empty()) GTEST_SKIP() << reason;
  }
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
