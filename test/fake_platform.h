// A platform that the unit tests control, linked in place of the real one:
// scripted standard input, captured standard output, a terminal for the
// progress line, a clock that the test sets, a small in-memory file system,
// and failures injected where a test asks for them. EndProcess throws
// ProcessEnded, so a test can look at the end of a run. Running the program
// itself is the harness's job (test/run_program.h).

#ifndef SNIPWELL_TEST_FAKE_PLATFORM_H_
#define SNIPWELL_TEST_FAKE_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"

namespace fake {

struct ProcessEnded {
  int ExitCode;
};

struct File {
  std::string Content;
  bool IsDirectory = false;
  bool HasDosTime = true;
  // The name is that of a stream of a file that exists, as the search of
  // Windows reports "a.txt:notes" of the file a.txt.
  bool IsStream = false;
  // Another process has the file open: opening it without sharing fails.
  bool HeldOpen = false;
  // The file has no positions (a terminal, a pipe): every move is refused.
  bool HasPositions = true;
  // The system takes the exclusion back while the file is open, as the
  // kernel does with a lease when another process waits for the file.
  bool ExclusionLapses = false;
  // Another process removes the file's name while it is open.
  bool LosesName = false;
  // The ranges [first, second) that the file system reports as holes; the
  // content holds zeros there.
  std::vector<std::pair<std::size_t, std::size_t>> Holes;
};

constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();

// A handle of the fake is an index into Platform::OpenFiles. A closed file
// keeps its place, with an empty name.
struct OpenFile {
  std::string Name;
  std::size_t Position = 0;
  // The open made the file: there was none of this name before.
  bool Created = false;
  // The file has no name of its own (a new output before KeepNewFile, an
  // aside file): it stands in Files under Name, which no lookup can meet,
  // and closing it removes it.
  bool Unnamed = false;
};

struct Platform {
  // Each ReadInput call delivers the next chunk (cut to the capacity asked
  // for); after the last one comes the end of input, or an error.
  std::vector<std::string> InputChunks;
  std::size_t NextChunk = 0;
  bool InputFailsAtEnd = false;
  bool InputTyped = false;
  // The length of Output at each ReadInput call: where in the output the
  // program waited for input. It shows the order of prompts and reads when
  // standard output is a character device, which gets every line at once.
  std::vector<std::size_t> OutputLengthAtReads;

  platform::OutputType OutputType = platform::OutputType::kOther;
  // Every WriteOutput call, in order, and the bytes that reached the output.
  std::vector<std::string> Writes;
  std::string Output;
  // How many more bytes of standard output are accepted before an error.
  std::size_t OutputRoom = kNoLimit;

  // Standard error, for the progress line: the width of the terminal that it
  // is while the program runs in the terminal's foreground, or 0 when no
  // line may be shown there (a pipe, a file, a background job). Every line
  // that the program asked to show, in order, whether one stands on the
  // terminal now, and for each erasure the length of Output then: where
  // among the messages it came. Standard error may refuse every line.
  int ErrorTerminalWidth = 0;
  std::vector<std::string> ProgressLines;
  bool ProgressLineShown = false;
  std::vector<std::size_t> OutputLengthAtErasures;
  bool ProgressLineRefused = false;

  std::map<std::string, File> Files;
  // Names whose directory search, or whose lookup by the name alone, fails
  // without telling whether a file has the name, as in a folder that may be
  // written but not listed; the file may be in Files or not.
  std::set<std::string> FailedSearches;
  std::set<std::string> FailedQueries;
  // How many more bytes the file writes and copies store before the disk is
  // full.
  std::size_t DiskRoom = kNoLimit;
  // The bytes free on the file system of every file, as LookAtOutput tells.
  std::int64_t FreeSpace = std::numeric_limits<std::int64_t>::max();
  // Whether the system copies between files itself (CopiesWithinSystem),
  // whether it refuses the two files of a copy all the same, and after how
  // many bytes copied it starts to refuse them.
  bool CopiesWithinSystem = true;
  bool CopyRefused = false;
  std::size_t CopyRefusedAfter = kNoLimit;
  // How many more bytes the copies take from a source before reading it
  // fails.
  std::size_t SourceRoom = kNoLimit;
  // Every piece of a copy asked for, as the offset in the source and the byte
  // count.
  std::vector<std::pair<std::size_t, std::size_t>> Copies;
  // New outputs have no name until KeepNewFile (else they are created under
  // their name), and aside files can be made.
  bool UnnamedFiles = true;
  bool MakesAsideFiles = true;
  // The clock: each MonotonicSeconds call tells Clock, then moves it on by
  // ClockStep.
  double Clock = 0;
  double ClockStep = 0;
  bool AllocationFails = false;
  bool CloseFails = false;
  // Every file opened so far, in the order of the opens.
  std::vector<OpenFile> OpenFiles;
  // The sizes handed out by AllocateBytes and not given back yet.
  std::size_t BytesAllocated = 0;
};

// The whole state of the fake: a test starts afresh with Fake = Platform().
extern Platform Fake;

// The error code that the fake reports for every failure.
constexpr platform::ErrorCode kFakeError = 5;

}  // namespace fake

#endif  // SNIPWELL_TEST_FAKE_PLATFORM_H_
