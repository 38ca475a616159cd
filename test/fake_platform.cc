// The fake platform: every function of platform/*.h that the stages of a run
// call, working on fake::Fake. The entry point's own calls (the start as a
// console program and the argument list) are left out: the tests run the
// program from RunProgram on, with arguments of their own.

#include "test/fake_platform.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/file_copy.h"
#include "platform/file_search.h"
#include "platform/locale_compare.h"
#include "platform/memory.h"
#include "platform/progress.h"

namespace fake {

Platform Fake;

namespace {

OpenFile& Opened(platform::FileHandle file) {
  return Fake.OpenFiles.at(static_cast<std::size_t>(file));
}

// The file behind an open handle; nullptr once the handle is closed.
const File* FileOf(platform::FileHandle file) {
  auto found = Fake.Files.find(Opened(file).Name);
  return found == Fake.Files.end() ? nullptr : &found->second;
}

platform::FileHandle Open(const std::string& name, bool created = false,
                          bool unnamed = false) {
  Fake.OpenFiles.push_back(OpenFile{name, 0, created, unnamed});
  return static_cast<platform::FileHandle>(Fake.OpenFiles.size() - 1);
}

// A file without a name: a key of Files that no name of a test can be.
platform::FileHandle OpenUnnamed() {
  std::string key =
      std::string(1, '\0') + "unnamed " + std::to_string(Fake.OpenFiles.size());
  Fake.Files[key];
  return Open(key, true, true);
}

// Stores `data` at `offset` of the file, as far as the disk takes it; how
// many bytes it stored.
std::size_t Store(const std::string& name, std::size_t offset, const char* data,
                  std::size_t count) {
  std::size_t stored = std::min(count, Fake.DiskRoom);
  if (Fake.DiskRoom != kNoLimit) Fake.DiskRoom -= stored;
  std::string& content = Fake.Files[name].Content;
  if (content.size() < offset + stored) content.resize(offset + stored);
  content.replace(offset, stored, data, stored);
  return stored;
}

}  // namespace

}  // namespace fake

namespace platform {

using fake::Fake;

InputStatus ReadInput(char* buffer, std::size_t capacity, std::size_t* count,
                      ErrorCode* error) {
  Fake.OutputLengthAtReads.push_back(Fake.Output.size());
  if (Fake.NextChunk == Fake.InputChunks.size()) {
    if (!Fake.InputFailsAtEnd) return InputStatus::kEnd;
    *error = fake::kFakeError;
    return InputStatus::kFailed;
  }
  std::string& chunk = Fake.InputChunks[Fake.NextChunk];
  *count = std::min(capacity, chunk.size());
  std::memcpy(buffer, chunk.data(), *count);
  chunk.erase(0, *count);
  if (chunk.empty()) ++Fake.NextChunk;
  return InputStatus::kData;
}

bool InputIsTyped() { return Fake.InputTyped; }

OutputType QueryOutputType(ErrorCode* error) {
  if (Fake.OutputType == OutputType::kFailed) *error = fake::kFakeError;
  return Fake.OutputType;
}

bool WriteOutput(const char* data, std::size_t length, ErrorCode* error) {
  std::size_t stored = std::min(length, Fake.OutputRoom);
  Fake.Writes.emplace_back(data, length);
  Fake.Output.append(data, stored);
  Fake.OutputRoom -= Fake.OutputRoom == fake::kNoLimit ? 0 : stored;
  if (stored == length) return true;
  *error = fake::kFakeError;
  return false;
}

std::string DescribeError(ErrorCode error) {
  return "fake error " + std::to_string(error);
}

void EndProcess(int exit_code) { throw fake::ProcessEnded{exit_code}; }

int ProgressLineWidth() { return Fake.ErrorTerminalWidth; }

// A refused line may have reached the terminal in part: it counts as shown.
bool ShowProgressLine(const std::string& text) {
  Fake.ProgressLines.push_back(text);
  Fake.ProgressLineShown = true;
  return !Fake.ProgressLineRefused;
}

// As on a real terminal, the erase is written only while the program is in
// the foreground.
void EraseProgressLine() {
  if (Fake.ProgressLineShown && Fake.ErrorTerminalWidth > 0) {
    Fake.OutputLengthAtErasures.push_back(Fake.Output.size());
  }
  Fake.ProgressLineShown = false;
}

// The fake compares in ASCII; the tests do not depend on a locale.
bool EqualIgnoringCase(const std::string& first, const std::string& second) {
  return first.size() == second.size() &&
         std::equal(first.begin(), first.end(), second.begin(),
                    [](char left, char right) {
                      return std::tolower(static_cast<unsigned char>(left)) ==
                             std::tolower(static_cast<unsigned char>(right));
                    });
}

namespace {

// Both lookups find the files of Fake.Files, unless the name is among the
// `failing` ones.
Lookup LookUp(const std::string& name, const std::set<std::string>& failing,
              FileEntry* entry) {
  if (failing.count(name) != 0) return Lookup::kFailed;
  auto found = Fake.Files.find(name);
  if (found == Fake.Files.end()) return Lookup::kNotFound;
  entry->IsDirectory = found->second.IsDirectory;
  entry->HasDosTime = found->second.HasDosTime;
  entry->IsStream = found->second.IsStream;
  return Lookup::kFound;
}

}  // namespace

Lookup FindFileEntry(const std::string& name, FileEntry* entry) {
  return LookUp(name, Fake.FailedSearches, entry);
}

Lookup QueryFileEntry(const std::string& name, FileEntry* entry) {
  return LookUp(name, Fake.FailedQueries, entry);
}

bool OpenExclusiveForReading(const std::string& name, FileHandle* file) {
  auto found = Fake.Files.find(name);
  if (found == Fake.Files.end() || found->second.IsDirectory ||
      found->second.HeldOpen) {
    return false;
  }
  *file = fake::Open(name);
  return true;
}

bool CreateExclusiveForWriting(const std::string& name, FileHandle* file) {
  auto found = Fake.Files.find(name);
  if (found != Fake.Files.end() &&
      (found->second.IsDirectory || found->second.HeldOpen)) {
    return false;
  }
  Fake.Files[name].Content.clear();
  *file = fake::Open(name, found == Fake.Files.end());
  return true;
}

void DiscardNewFile(const std::string& name, FileHandle file) {
  const fake::OpenFile& open = fake::Opened(file);
  if (open.Created && open.Name == name) Fake.Files.erase(name);
  CloseFile(file);
}

bool CreateNewFile(const std::string& name, FileHandle* file) {
  if (Fake.Files.count(name) != 0) return false;
  if (!Fake.UnnamedFiles) return CreateExclusiveForWriting(name, file);
  *file = fake::OpenUnnamed();
  return true;
}

// An unnamed file takes the name unless another file has it by now.
bool KeepNewFile(const std::string& name, FileHandle file, bool complete) {
  fake::OpenFile& open = fake::Opened(file);
  bool stored = complete && ExclusionHeld(file) &&
                (open.Unnamed || FileHasName(name, file));
  if (stored && open.Unnamed) {
    stored = Fake.Files.count(name) == 0;
    if (stored) Fake.Files[name] = Fake.Files[open.Name];
  }
  return CloseFile(file) && stored;
}

bool CreateAsideFile(const std::string&, FileHandle* file) {
  if (!Fake.MakesAsideFiles) return false;
  *file = fake::OpenUnnamed();
  return true;
}

bool FileLength(FileHandle file, std::int64_t* length) {
  const fake::File* open = fake::FileOf(file);
  if (open == nullptr || !open->HasPositions) return false;
  *length = static_cast<std::int64_t>(open->Content.size());
  return true;
}

bool CopiesWithinSystem() { return Fake.CopiesWithinSystem; }

// A piece stops at the end of the source, where the source fails, or where
// the disk is full, whichever comes first.
CopyOutcome CopyFilePiece(FileHandle source, std::int64_t source_offset,
                          FileHandle output, std::int64_t output_offset,
                          std::size_t length, std::size_t* copied) {
  *copied = 0;
  Fake.Copies.emplace_back(static_cast<std::size_t>(source_offset), length);
  // As sendfile does, the piece moves the output's position to its offset,
  // even when it is then refused.
  fake::Opened(output).Position = static_cast<std::size_t>(output_offset);
  if (Fake.CopyRefused || Fake.CopyRefusedAfter == 0) {
    return CopyOutcome::kNotSupported;
  }
  const std::string& content = fake::FileOf(source)->Content;
  std::size_t start =
      std::min(static_cast<std::size_t>(source_offset), content.size());
  std::size_t readable = std::min(
      {length, content.size() - start, Fake.SourceRoom, Fake.CopyRefusedAfter});
  if (readable == 0) return CopyOutcome::kSourceFailed;
  *copied = fake::Store(fake::Opened(output).Name,
                        static_cast<std::size_t>(output_offset),
                        content.data() + start, readable);
  if (Fake.SourceRoom != fake::kNoLimit) Fake.SourceRoom -= *copied;
  if (Fake.CopyRefusedAfter != fake::kNoLimit) {
    Fake.CopyRefusedAfter -= *copied;
  }
  return *copied == 0 ? CopyOutcome::kOutputFailed : CopyOutcome::kCopied;
}

// The data of [offset, end) that lies outside every hole of the file.
bool NextDataRange(FileHandle file, std::int64_t offset, std::int64_t end,
                   std::int64_t* data_start, std::int64_t* data_end) {
  std::int64_t start = offset;
  std::int64_t stop = end;
  for (const auto& hole : fake::FileOf(file)->Holes) {
    auto first = static_cast<std::int64_t>(hole.first);
    auto last = static_cast<std::int64_t>(hole.second);
    if (first <= start && last > start) start = last;
  }
  for (const auto& hole : fake::FileOf(file)->Holes) {
    auto first = static_cast<std::int64_t>(hole.first);
    if (first > start && first < stop) stop = first;
  }
  if (start >= end) return false;
  *data_start = start;
  *data_end = stop;
  return true;
}

bool SetFileLength(FileHandle file, std::int64_t length) {
  Fake.Files[fake::Opened(file).Name].Content.resize(
      static_cast<std::size_t>(length));
  return true;
}

bool LookAtOutput(const std::string& name, OutputSpace* space) {
  auto found = Fake.Files.find(name);
  if (found == Fake.Files.end()) return false;
  space->IsRegular = !found->second.IsDirectory && found->second.HasPositions;
  space->Length = static_cast<std::int64_t>(found->second.Content.size());
  space->Room = Fake.FreeSpace;
  return true;
}

double MonotonicSeconds() {
  double now = Fake.Clock;
  Fake.Clock += Fake.ClockStep;
  return now;
}

bool MoveFilePointer(FileHandle file, std::int64_t distance, bool from_end) {
  fake::OpenFile& open = fake::Opened(file);
  const fake::File& opened = Fake.Files[open.Name];
  std::int64_t base =
      from_end ? static_cast<std::int64_t>(opened.Content.size()) : 0;
  if (!opened.HasPositions || base + distance < 0) return false;
  open.Position = static_cast<std::size_t>(base + distance);
  return true;
}

bool ReadBytes(FileHandle file, char* data, std::size_t count,
               std::size_t* delivered) {
  fake::OpenFile& open = fake::Opened(file);
  const std::string& content = Fake.Files[open.Name].Content;
  std::size_t start = std::min(open.Position, content.size());
  *delivered = std::min(count, content.size() - start);
  if (*delivered > 0) std::memcpy(data, content.data() + start, *delivered);
  open.Position = start + *delivered;
  return true;
}

bool WriteBytes(FileHandle file, const char* data, std::size_t count,
                std::size_t* written) {
  fake::OpenFile& open = fake::Opened(file);
  *written = fake::Store(open.Name, open.Position, data, count);
  open.Position += *written;
  return *written == count;
}

// A closed file is no file at all, so a check made after the close finds
// nothing wrong, and a test shows that the checks come before it.
bool ExclusionHeld(FileHandle file) {
  const fake::File* open = fake::FileOf(file);
  return open == nullptr || !open->ExclusionLapses;
}

// The name must be the one that the file was opened by.
bool FileHasName(const std::string& name, FileHandle file) {
  const fake::File* open = fake::FileOf(file);
  return open == nullptr ||
         (!open->LosesName && fake::Opened(file).Name == name);
}

bool CloseFile(FileHandle file) {
  fake::OpenFile& open = fake::Opened(file);
  if (open.Unnamed) Fake.Files.erase(open.Name);
  open.Name.clear();
  return !Fake.CloseFails;
}

char* AllocateBytes(std::size_t size) {
  if (Fake.AllocationFails) return nullptr;
  Fake.BytesAllocated += size;
  return new char[size];
}

// NOLINTNEXTLINE(readability-non-const-parameter): the platform's signature.
void ReleaseBytes(char* memory, std::size_t size) {
  Fake.BytesAllocated -= size;
  delete[] memory;
}

}  // namespace platform
