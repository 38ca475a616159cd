// Tests of the kinds of file that the POSIX file layer refuses for their
// kind alone, over statuses made by hand: every kind of file, with any
// permission bits. The preloaded block device of the end-to-end tests
// stands for the wiring alone: that the layer refuses by the status of the
// open output, before anything of it has changed.

#include "platform/file_type_posix.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

namespace {

struct Case {
  const char* Name;
  mode_t Kind;
  bool RefusedAsSource;
  bool RefusedAsOutput;
};

constexpr Case kCases[] = {
    {"regular file", S_IFREG, false, false},
    {"folder", S_IFDIR, false, false},
    {"character device", S_IFCHR, false, false},
    {"block device", S_IFBLK, false, true},
    {"FIFO", S_IFIFO, true, false},
    {"socket", S_IFSOCK, true, false},
};

TEST(FileTypeTest, AFileIsRefusedForItsKindAlone) {
  for (const Case& c : kCases) {
    for (mode_t permissions : {mode_t{0}, mode_t{0644}, mode_t{07777}}) {
      SCOPED_TRACE(std::string(c.Name) + ", permissions " +
                   std::to_string(permissions));
      struct stat status = {};
      status.st_mode = c.Kind | permissions;
      EXPECT_EQ(platform::RefusedAsSource(status), c.RefusedAsSource);
      EXPECT_EQ(platform::RefusedAsOutput(status), c.RefusedAsOutput);
    }
  }
}

}  // namespace
