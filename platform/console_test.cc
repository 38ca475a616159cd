// Tests of the console layer, the same on every system, with standard input
// and output pointed at files, pipes and the null device: what each one
// reads as, how output reaches it, and which of them is a character device,
// whose output the program writes line by line.

#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test/scratch.h"
#include "test/scratch_fixtures.h"

namespace {

class PlatformConsoleTest : public scratch::StreamTest {
 protected:
  // A file of the scratch folder with this content, opened as told.
  scratch::Stream OpenFile(const std::string& content, scratch::Access access) {
    std::string name = folder_ + "file" + std::to_string(opened_.size());
    scratch::WriteWholeFile(name, content);
    return Keep(scratch::OpenShared(name, access));
  }

  // Reads standard input to its end in reads of at most `capacity` bytes
  // and returns what arrived, each read between brackets.
  static std::string ReadAll(std::size_t capacity) {
    std::string reads;
    for (int read = 0; read < 100; ++read) {
      char buffer[64];
      std::size_t count = 0;
      platform::ErrorCode error = 0;
      platform::InputStatus status =
          platform::ReadInput(buffer, capacity, &count, &error);
      if (status == platform::InputStatus::kEnd) return reads;
      EXPECT_EQ(status, platform::InputStatus::kData);
      if (status != platform::InputStatus::kData) return reads + "failed";
      reads += "[" + std::string(buffer, count) + "]";
    }
    ADD_FAILURE() << "standard input did not end";
    return reads;
  }
};

TEST_F(PlatformConsoleTest, InputFromAFileEndsAfterItsBytes) {
  struct Case {
    std::string Content;
    std::size_t Capacity;
    std::string Reads;
  };
  for (const Case& c : {
           Case{"", 64, ""},
           Case{"line\r\n", 64, "[line\r\n]"},
           Case{"line\n\x1a", 3, "[lin][e\n\x1a]"},
       }) {
    SCOPED_TRACE(c.Content);
    scratch::UseAsInput(OpenFile(c.Content, scratch::Access::kRead));
    EXPECT_FALSE(platform::InputIsTyped());
    EXPECT_EQ(ReadAll(c.Capacity), c.Reads);
  }
}

// The writer's end closed is the end of input (on Windows, the read fails
// with ERROR_BROKEN_PIPE).
TEST_F(PlatformConsoleTest, APipeEndsWhenItsWriterClosesIt) {
  scratch::Stream reader = scratch::kNoStream;
  scratch::Stream writer = scratch::kNoStream;
  scratch::MakePipe(&reader, &writer);
  Keep(reader);
  scratch::WriteStream(writer, "abc\n");
  scratch::CloseStream(writer);
  scratch::UseAsInput(reader);
  EXPECT_FALSE(platform::InputIsTyped());
  EXPECT_EQ(ReadAll(64), "[abc\n]");
  // Input stays at its end.
  EXPECT_EQ(ReadAll(64), "");
}

// The null device is a character device, but nobody types on it: a byte 26
// that such a device delivers is data, not the end of input.
TEST_F(PlatformConsoleTest, TheNullDeviceIsACharacterDeviceButNotTyped) {
  scratch::Stream device = Keep(
      scratch::OpenShared(scratch::NullDevice(), scratch::Access::kReadWrite));
  scratch::UseAsInput(device);
  scratch::UseAsOutput(device);
  platform::ErrorCode error = 0;
  bool written = platform::WriteOutput("x\r\n", 3, &error);
  scratch::RestoreStandardStreams();
  EXPECT_TRUE(written);
  scratch::UseAsInput(device);
  EXPECT_FALSE(platform::InputIsTyped());
  EXPECT_EQ(ReadAll(64), "");
}

// The program writes each line at once to a character device (a console, a
// terminal, the null device) and collects its output in a buffer for
// anything else.
TEST_F(PlatformConsoleTest, TheOutputTypeTellsACharacterDeviceFromTheRest) {
  scratch::Stream reader = scratch::kNoStream;
  scratch::Stream writer = scratch::kNoStream;
  scratch::MakePipe(&reader, &writer);
  Keep(reader);
  Keep(writer);
  struct Case {
    const char* Name;
    scratch::Stream Output;
    platform::OutputType Type;
  };
  for (const Case& c : {
           Case{"null device",
                Keep(scratch::OpenShared(scratch::NullDevice(),
                                         scratch::Access::kWrite)),
                platform::OutputType::kCharacterDevice},
           Case{"file", OpenFile("", scratch::Access::kWrite),
                platform::OutputType::kOther},
           Case{"pipe", writer, platform::OutputType::kOther},
       }) {
    SCOPED_TRACE(c.Name);
    scratch::UseAsOutput(c.Output);
    platform::ErrorCode error = 0;
    platform::OutputType type = platform::QueryOutputType(&error);
    scratch::RestoreStandardStreams();
    EXPECT_EQ(type, c.Type);
  }
}

// More than one write request's worth, so that the pieces must join up.
TEST_F(PlatformConsoleTest, OutputToAFileOrAPipeArrivesWhole) {
  std::string text;
  for (int line = 0; line < 20000; ++line) {
    text += std::to_string(line) + "\r\n";
  }
  std::string name = folder_ + "output.txt";
  scratch::WriteWholeFile(name, "");
  scratch::Stream file = scratch::OpenShared(name, scratch::Access::kWrite);
  ASSERT_NE(file, scratch::kNoStream);
  scratch::UseAsOutput(file);
  platform::ErrorCode error = 0;
  bool written = platform::WriteOutput(text.data(), text.size(), &error);
  scratch::RestoreStandardStreams();
  scratch::CloseStream(file);
  EXPECT_TRUE(written);
  EXPECT_EQ(scratch::ReadWholeFile(name), text);

  scratch::Stream reader = scratch::kNoStream;
  scratch::Stream writer = scratch::kNoStream;
  scratch::MakePipe(&reader, &writer);
  Keep(reader);
  Keep(writer);
  scratch::UseAsOutput(writer);
  written = platform::WriteOutput("piped", 5, &error);
  scratch::RestoreStandardStreams();
  EXPECT_TRUE(written);
  EXPECT_EQ(scratch::ReadStream(reader, 5), "piped");
}

}  // namespace
