// End-to-end tests of the largest part the program takes, 2147483647 bytes,
// from a sparse source of 5 GiB whose data lies around 2^31 and 2^32, where
// a 32-bit offset or size would wrap. On every build, a 32-bit one included,
// the part is either written exactly (compared with what head -c and tail -c
// take from the source) or, when the memory for it cannot be had, refused
// with the read error and no output file; never a crash or a wrong part.
// Each case says in its output which of the two happened.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "program_test.h"

namespace e2e {
namespace {

using e2e::operator<<;

constexpr std::uint64_t kGibibyte = std::uint64_t{1} << 30;
constexpr std::uint64_t kSourceSize = 5 * kGibibyte;
constexpr const char* kLargestPart = "2147483647";

// A command on big.bin, and the command that prints the bytes the part
// must hold.
struct LargestPartCase {
  std::string Name;
  std::string Command;
  std::string ExpectedPart;
};

class LargestPartTest : public ProgramTest,
                        public ::testing::WithParamInterface<LargestPartCase> {
 protected:
  // big.bin: 5 GiB, zero bytes but for 1000 bytes of counting text at its
  // start, around 2^31, around 2^32 and at its end.
  void MakeSource() {
    MakeSparseFile("big.bin", CountingText(1000), kSourceSize);
    int file = open(PathOf("big.bin").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(file, 0);
    const std::string data = CountingText(1000);
    for (std::uint64_t offset :
         {(std::uint64_t{1} << 31) - 500, (std::uint64_t{1} << 32) - 500,
          kSourceSize - 1000}) {
      EXPECT_EQ(
          pwrite(file, data.data(), data.size(), static_cast<off_t>(offset)),
          static_cast<ssize_t>(data.size()))
          << offset;
    }
    EXPECT_EQ(close(file), 0);
  }
};

TEST_P(LargestPartTest, IsWrittenExactlyOrRefusedForWantOfMemory) {
  const LargestPartCase& test_case = GetParam();
  MakeSource();
  RunResult result = Run(Words(test_case.Command), "");
  const bool written = std::filesystem::exists(PathOf("out.bin"));
  if (!written) {
    EXPECT_TRUE(EndedNormally(result));
    EXPECT_EQ(result.Output, Printed(ReadFailure()));
    std::cout << "The part was refused with the read error.\n";
    return;
  }
  EXPECT_TRUE(EndedNormally(result));
  EXPECT_EQ(result.Output, Printed(Done()));
  EXPECT_EQ(std::filesystem::file_size(PathOf("out.bin")),
            std::uint64_t{2147483647});
  const std::string compare = "cd '" + PathOf("") + "' && " +
                              test_case.ExpectedPart +
                              " big.bin | cmp - out.bin";
  EXPECT_EQ(std::system(compare.c_str()), 0) << compare;
  std::cout << "The part was written exactly.\n";
}

INSTANTIATE_TEST_SUITE_P(
    Parts, LargestPartTest,
    ::testing::Values(
        LargestPartCase{"First",
                        std::string("write first ") + kLargestPart +
                            " bytes of big.bin to out.bin",
                        std::string("head -c ") + kLargestPart},
        LargestPartCase{"Last",
                        std::string("write last ") + kLargestPart +
                            " bytes of big.bin to out.bin",
                        std::string("tail -c ") + kLargestPart}),
    CaseName());

}  // namespace
}  // namespace e2e
