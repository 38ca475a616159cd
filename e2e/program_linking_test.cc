// Tests of the reader that tells how a program is linked: made-up ELF
// headers of both classes and byte orders, files that are no ELF program,
// the suite's own program, and the program under test against what its build
// says of it. A reader that took a dynamic program for a static one would
// make every test of faults skip itself unseen.

#include "program_linking.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "process.h"
#include "work_files.h"

namespace e2e {
namespace {

constexpr std::uint32_t kLoad = 1;
constexpr std::uint32_t kDynamicSection = 2;
constexpr std::uint32_t kInterpreter = 3;

// `size` bytes of a number in the byte order, written at `offset`.
void PutNumber(std::string* bytes, std::size_t offset, std::size_t size,
               std::uint64_t number, bool big_endian) {
  for (std::size_t index = 0; index < size; ++index) {
    const std::size_t at = big_endian ? size - 1 - index : index;
    (*bytes)[offset + at] = static_cast<char>(number >> (8 * index) & 0xff);
  }
}

// The headers of an ELF program of the class and byte order with program
// headers of these types, as a linker lays them out: the file header, then
// the table.
std::string ElfHeaders(bool wide, bool big_endian,
                       const std::vector<std::uint32_t>& types) {
  const std::size_t header_size = wide ? 64 : 52;
  const std::size_t entry_size = wide ? 56 : 32;
  std::string bytes(header_size + types.size() * entry_size, '\0');
  bytes.replace(0, 4,
                "\x7f"
                "ELF");
  bytes[4] = wide ? 2 : 1;
  bytes[5] = big_endian ? 2 : 1;
  bytes[6] = 1;
  PutNumber(&bytes, wide ? 32 : 28, wide ? 8 : 4, header_size, big_endian);
  PutNumber(&bytes, wide ? 54 : 42, 2, entry_size, big_endian);
  PutNumber(&bytes, wide ? 56 : 44, 2, types.size(), big_endian);
  for (std::size_t index = 0; index < types.size(); ++index) {
    PutNumber(&bytes, header_size + index * entry_size, 4, types[index],
              big_endian);
  }
  return bytes;
}

struct LinkingCase {
  const char* Name;
  std::string Bytes;
  Linking Expected;
};

TEST(ProgramLinkingTest, IsReadFromTheProgramHeaders) {
  const std::string dynamic64 =
      ElfHeaders(true, false, {6, kInterpreter, kLoad, kDynamicSection});
  const std::string loader_last =
      ElfHeaders(true, false, {kLoad, kLoad, kInterpreter});
  const LinkingCase cases[] = {
      {"64-bit little-endian with a loader", dynamic64, Linking::kDynamic},
      {"64-bit big-endian with a loader",
       ElfHeaders(true, true, {kInterpreter, kLoad}), Linking::kDynamic},
      {"32-bit little-endian with a loader",
       ElfHeaders(false, false, {kLoad, kInterpreter}), Linking::kDynamic},
      {"32-bit big-endian with a loader",
       ElfHeaders(false, true, {kInterpreter}), Linking::kDynamic},
      // A static PIE has a dynamic section of its own, but no loader.
      {"64-bit static PIE", ElfHeaders(true, false, {kLoad, kDynamicSection}),
       Linking::kStatic},
      {"64-bit big-endian static", ElfHeaders(true, true, {kLoad, kLoad}),
       Linking::kStatic},
      {"32-bit static", ElfHeaders(false, false, {kLoad}), Linking::kStatic},
      // The loader's type in the other byte order is another type.
      {"a loader's type in the wrong byte order",
       ElfHeaders(true, true, {kInterpreter << 24}), Linking::kStatic},
      // What the missing part of the table holds cannot be told.
      {"headers that end within their table", loader_last.substr(0, 64 + 80),
       Linking::kNotElf},
      {"a header cut short", dynamic64.substr(0, 40), Linking::kNotElf},
      {"an unknown class",
       std::string("\x7f"
                   "ELF\x03\x01",
                   6) +
           dynamic64.substr(6),
       Linking::kNotElf},
      {"a Windows program", "MZ" + dynamic64.substr(2), Linking::kNotElf},
      {"a script", "#!/bin/sh\nexit 0\n", Linking::kNotElf},
      {"an empty file", "", Linking::kNotElf},
  };
  ScratchDirectory directory;
  ASSERT_FALSE(directory.Path().empty());
  for (const LinkingCase& test_case : cases) {
    SCOPED_TRACE(test_case.Name);
    const std::string path = directory.PathOf("program");
    ASSERT_TRUE(WriteFileBytes(path, test_case.Bytes));
    EXPECT_EQ(LinkingName(ProgramLinking(path)),
              LinkingName(test_case.Expected));
  }
  EXPECT_EQ(ProgramLinking(directory.PathOf("absent")), Linking::kNotElf);
}

// The suite itself is a program of this machine that the dynamic loader
// starts.
TEST(ProgramLinkingTest, TellsTheSuiteDynamic) {
  EXPECT_EQ(ProgramLinking("/proc/self/exe"), Linking::kDynamic);
}

// Each build names the linking of its program (SNIPWELL_E2E_LINKING), and
// the reader must find the same in the program's file.
TEST(ProgramLinkingTest, TellsTheProgramUnderTestAsItsBuildSays) {
  const std::string expected = EnvironmentValue("SNIPWELL_E2E_LINKING");
  if (expected.empty()) {
    GTEST_SKIP() << "SNIPWELL_E2E_LINKING does not say how the program is "
                    "linked";
  }
  EXPECT_EQ(LinkingName(ProgramLinking(
                ProgramPath(EnvironmentValue("SNIPWELL_PROGRAM")))),
            expected);
}

}  // namespace
}  // namespace e2e
