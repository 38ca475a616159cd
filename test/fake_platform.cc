// The fake platform: every function of platform/*.h that the stages of a run
// call, working on fake::Fake. The entry point's own calls (the start as a
// console program and the argument list) are left out: the tests run the
// program from RunProgram on, with arguments of their own.

#include "test/fake_platform.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include "platform/file.h"
#include "platform/file_copy.h"
#include "platform/file_search.h"
#include "platform/locale_compare.h"
#include "platform/memory.h"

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

platform::FileHandle Open(const std::string& name, bool created = false) {
  Fake.OpenFiles.push_back(OpenFile{name, 0, created});
  return static_cast<platform::FileHandle>(Fake.OpenFiles.size() - 1);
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

// A new output is made under its name at once, as a system without unnamed
// files makes it. A name that some file has already is refused.
bool CreateNewFile(const std::string& name, FileHandle* file) {
  if (Fake.Files.count(name) != 0) return false;
  Fake.Files[name];
  *file = fake::Open(name, true);
  return true;
}

bool KeepNewFile(const std::string& name, FileHandle file, bool complete) {
  bool stored = complete && ExclusionHeld(file) && FileHasName(name, file);
  bool closed = CloseFile(file);
  return stored && closed;
}

// The fake makes no aside file: an overwrite goes through memory.
bool CreateAsideFile(const std::string&, FileHandle*) { return false; }

void DiscardNewFile(const std::string& name, FileHandle file) {
  const fake::OpenFile& open = fake::Opened(file);
  if (open.Created && open.Name == name) Fake.Files.erase(name);
  CloseFile(file);
}

bool FileLength(FileHandle file, std::int64_t* length) {
  const fake::File* open = fake::FileOf(file);
  if (open == nullptr || !open->HasPositions) return false;
  *length = static_cast<std::int64_t>(open->Content.size());
  return true;
}

bool CopiesWithinSystem() { return Fake.CopiesWithinSystem; }

// The copy stops at the end of the source, where the source fails, or where
// the disk is full, whichever comes first.
CopyOutcome CopyFileRange(FileHandle source, std::int64_t offset,
                          std::size_t count, FileHandle output) {
  Fake.Copies.emplace_back(static_cast<std::size_t>(offset), count);
  if (Fake.CopyRefused) return CopyOutcome::kNotSupported;
  const std::string& content = fake::FileOf(source)->Content;
  std::size_t start =
      std::min(static_cast<std::size_t>(offset), content.size());
  std::size_t readable = std::min(content.size() - start, Fake.SourceRoom);
  std::size_t copied = std::min({count, readable, Fake.DiskRoom});
  Fake.Files[fake::Opened(output).Name].Content.append(content, start, copied);
  if (copied == count) return CopyOutcome::kCopied;
  return copied == Fake.DiskRoom ? CopyOutcome::kOutputFailed
                                 : CopyOutcome::kSourceFailed;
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
  *written = std::min(count, Fake.DiskRoom);
  if (*written > 0) Fake.Files[open.Name].Content.append(data, *written);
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
  fake::Opened(file).Name.clear();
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
