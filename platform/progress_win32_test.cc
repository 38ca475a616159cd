// Tests of the progress line on Windows: a console gets a line, with the
// width of the console's window; the bytes
// of the line and of its erasure; and the erasure of the console control
// handler, from a thread of its own, after which no line comes back.
//
// Wine gives the tests no console of their own, so standard error is a file
// of the scratch folder that the replaced GetConsoleMode passes for a
// console, and the replaced GetConsoleScreenBufferInfo gives its window; what
// the file then holds is what a console would have shown.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/progress.h"
#include "test/import_table.h"
#include "test/scratch.h"
#include "test/scratch_fixtures.h"

namespace {

decltype(&GetConsoleMode) RealGetConsoleMode = nullptr;
decltype(&SetConsoleCtrlHandler) RealSetConsoleCtrlHandler = nullptr;

// The control handlers put in place (true) and taken away (false), in the
// order of the calls; none reaches the system.
std::vector<std::pair<PHANDLER_ROUTINE, bool>> ControlHandlers;

BOOL WINAPI RecordedSetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add) {
  ControlHandlers.emplace_back(handler, add != 0);
  return TRUE;
}
decltype(&GetConsoleScreenBufferInfo) RealGetConsoleScreenBufferInfo = nullptr;

// The window of the console that the replacement tells, and whether it
// tells none.
SHORT WindowLeft = 0;
SHORT WindowRight = 0;
bool WindowUnknown = false;

BOOL WINAPI EveryHandleIsAConsole(HANDLE, DWORD* mode) {
  *mode = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
  return TRUE;
}

// A screen buffer of 300 columns, of which the window shows those from
// WindowLeft to WindowRight.
BOOL WINAPI ConsoleWindow(HANDLE, CONSOLE_SCREEN_BUFFER_INFO* info) {
  if (WindowUnknown) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *info = CONSOLE_SCREEN_BUFFER_INFO{};
  info->dwSize.X = 300;
  info->dwSize.Y = 9000;
  info->srWindow.Left = WindowLeft;
  info->srWindow.Right = WindowRight;
  info->srWindow.Bottom = 24;
  return TRUE;
}

class Win32ProgressTest : public scratch::StreamTest {
 protected:
  void SetUp() override {
    scratch::StreamTest::SetUp();
    WindowLeft = 10;
    WindowRight = 66;
    WindowUnknown = false;
    error_name_ = folder_ + "error.txt";
    scratch::WriteWholeFile(error_name_, "");
    error_file_ =
        Keep(scratch::OpenShared(error_name_, scratch::Access::kWrite));
    scratch::UseAsError(error_file_);
  }

  std::string error_name_;
  scratch::Stream error_file_ = scratch::kNoStream;
};

// The width is the window's, not the screen buffer's, and 80 where the
// window cannot be told or has no width.
TEST_F(Win32ProgressTest, AConsoleGetsTheWidthOfItsWindow) {
  imports::ReplacedImport<decltype(&GetConsoleMode)> console(
      "GetConsoleMode", &EveryHandleIsAConsole, &RealGetConsoleMode);
  imports::ReplacedImport<decltype(&GetConsoleScreenBufferInfo)> window(
      "GetConsoleScreenBufferInfo", &ConsoleWindow,
      &RealGetConsoleScreenBufferInfo);
  EXPECT_EQ(platform::ProgressLineWidth(), 57);
  WindowRight = WindowLeft - 1;
  EXPECT_EQ(platform::ProgressLineWidth(), 80);
  WindowUnknown = true;
  EXPECT_EQ(platform::ProgressLineWidth(), 80);
}

// Each line starts with a carriage return and covers the longer line before
// it with blanks; the erasure covers the line and goes back to its start,
// once.
TEST_F(Win32ProgressTest, TheLineIsWrittenInPlaceAndErasedWithBlanks) {
  {
    imports::ReplacedImport<decltype(&GetConsoleMode)> console(
        "GetConsoleMode", &EveryHandleIsAConsole, &RealGetConsoleMode);
    EXPECT_TRUE(platform::ShowProgressLine("abc"));
    EXPECT_TRUE(platform::ShowProgressLine("a"));
    platform::EraseProgressLine();
    platform::EraseProgressLine();
  }
  EXPECT_EQ(scratch::ReadWholeFile(error_name_), "\rabc\ra  \r \r");
}

// A console that has gone meanwhile takes no line.
TEST_F(Win32ProgressTest, NoConsoleTakesNoLine) {
  EXPECT_FALSE(platform::ShowProgressLine("abc"));
  platform::EraseProgressLine();
  EXPECT_EQ(scratch::ReadWholeFile(error_name_), "");
}

// The first line puts a control handler in place, which erases the line and
// hands the event on to the system's own handler, and the erasure takes it
// away again; a second line shown meanwhile puts none of its own.
TEST_F(Win32ProgressTest, AControlHandlerErasesTheLineWhileItIsShown) {
  ControlHandlers.clear();
  {
    imports::ReplacedImport<decltype(&GetConsoleMode)> console(
        "GetConsoleMode", &EveryHandleIsAConsole, &RealGetConsoleMode);
    imports::ReplacedImport<decltype(&SetConsoleCtrlHandler)> handlers(
        "SetConsoleCtrlHandler", &RecordedSetConsoleCtrlHandler,
        &RealSetConsoleCtrlHandler);
    EXPECT_TRUE(platform::ShowProgressLine("abc"));
    EXPECT_TRUE(platform::ShowProgressLine("ab"));
    ASSERT_EQ(ControlHandlers.size(), 1u);
    EXPECT_TRUE(ControlHandlers[0].second);
    platform::EraseProgressLine();
    ASSERT_EQ(ControlHandlers.size(), 2u);
    EXPECT_EQ(ControlHandlers[1].first, ControlHandlers[0].first);
    EXPECT_FALSE(ControlHandlers[1].second);
  }
  EXPECT_EQ(scratch::ReadWholeFile(error_name_), "\rabc\rab \r  \r");
  // The handler itself, called as the system calls it, in a process of its
  // own, as its erasure silences the line for good.
  PHANDLER_ROUTINE handler = ControlHandlers[0].first;
  auto control_c = [this, handler] {
    {
      imports::ReplacedImport<decltype(&GetConsoleMode)> console(
          "GetConsoleMode", &EveryHandleIsAConsole, &RealGetConsoleMode);
      platform::ShowProgressLine("xyz");
      if (handler(CTRL_C_EVENT) != FALSE) std::exit(2);
    }
    std::exit(scratch::ReadWholeFile(error_name_) ==
                      "\rabc\rab \r  \r\rxyz\r   \r"
                  ? 0
                  : 1);
  };
  EXPECT_EXIT(control_c(), ::testing::ExitedWithCode(0), "");
}

// The control handler's erasure, from a thread of its own, silences the
// line for the rest of the process, so the test runs in a process of its
// own, which ends with 0 when the console holds what it should.
TEST_F(Win32ProgressTest, TheControlHandlerErasesTheLineForGood) {
  auto erase_from_handler = [this] {
    {
      imports::ReplacedImport<decltype(&GetConsoleMode)> console(
          "GetConsoleMode", &EveryHandleIsAConsole, &RealGetConsoleMode);
      platform::ShowProgressLine("abcd");
      std::thread handler([] { platform::EraseProgressFromSignal(); });
      handler.join();
      bool shown = platform::ShowProgressLine("xyz");
      platform::EraseProgressLine();
      if (!shown) std::exit(2);
    }
    std::exit(scratch::ReadWholeFile(error_name_) == "\rabcd\r    \r" ? 0 : 1);
  };
  EXPECT_EXIT(erase_from_handler(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
