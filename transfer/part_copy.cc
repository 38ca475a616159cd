// The copy engine of the program: a part moved in pieces, each one request
// of the system, with the progress line and the files' exclusion looked at
// between two pieces.

#include "transfer/part_copy.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/clock.h"
#include "platform/file.h"
#include "platform/file_copy.h"
#include "transfer/progress.h"

namespace {

using platform::CopyOutcome;
using platform::FileHandle;

// A piece of 1 MiB first: a slow disk or a share moves it within a few tenths
// of a second, a fast one in a millisecond. Small pieces cost nothing in all:
// bench/bench.sh (its decisions case) copies 1 GB with copy_file_range in
// pieces of 64 KiB, 1 MiB, 16 MiB and 1 GiB alike fast, while one request of
// 1 GiB runs for a third of a second even from the page cache.
constexpr std::size_t kFirstPiece = std::size_t{1} << 20;
constexpr std::size_t kSmallestPiece = std::size_t{64} << 10;
// 1 GiB, a power of two below the largest request of Linux (about 2 GiB):
// the pieces stay multiples of the smallest one, so each begins as aligned in
// memory and in the files as the first.
constexpr std::size_t kLargestPiece = std::size_t{1} << 30;
constexpr double kQuickPiece = 0.05;
constexpr double kSlowPiece = 0.25;

// Where a copy stands: the bytes of the part done (holes that needed no copy
// included), and the size of the next piece.
struct CopyProgress {
  std::int64_t Done = 0;
  std::int64_t Copied = 0;
  std::size_t PieceSize = kFirstPiece;
};

// One piece of the data range [`start`, `stop`) of the source, which lands
// `offset` bytes earlier in the output. What it gave, and how long it took.
CopyOutcome CopyPiece(FileHandle source, std::int64_t start, std::int64_t stop,
                      std::int64_t offset, FileHandle output,
                      CopyProgress* progress, std::size_t* copied) {
  std::size_t length = std::min<std::size_t>(
      progress->PieceSize, static_cast<std::size_t>(stop - start));
  double began = platform::MonotonicSeconds();
  CopyOutcome outcome = platform::CopyFilePiece(source, start, output,
                                                start - offset, length, copied);
  progress->PieceSize =
      NextPieceSize(progress->PieceSize, platform::MonotonicSeconds() - began);
  if (outcome == CopyOutcome::kNotSupported && progress->Copied > 0) {
    return CopyOutcome::kSourceFailed;
  }
  return outcome;
}

// The exclusion of both files after a piece: the source's loss fails its side
// first, as what was copied may not be its content.
CopyOutcome ExclusionOutcome(FileHandle source, FileHandle output) {
  if (!platform::ExclusionHeld(source)) return CopyOutcome::kSourceFailed;
  if (!platform::ExclusionHeld(output)) return CopyOutcome::kOutputFailed;
  return CopyOutcome::kCopied;
}

// Copies the data range [`start`, `stop`) of the source in pieces.
CopyOutcome CopyRange(FileHandle source, std::int64_t start, std::int64_t stop,
                      std::int64_t offset, FileHandle output,
                      CopyProgress* progress) {
  while (start < stop) {
    std::size_t copied = 0;
    CopyOutcome outcome =
        CopyPiece(source, start, stop, offset, output, progress, &copied);
    if (outcome != CopyOutcome::kCopied) return outcome;
    start += static_cast<std::int64_t>(copied);
    progress->Copied += static_cast<std::int64_t>(copied);
    progress->Done = start - offset;
    AdvanceProgress(progress->Done);
    outcome = ExclusionOutcome(source, output);
    if (outcome != CopyOutcome::kCopied) return outcome;
  }
  return CopyOutcome::kCopied;
}

// Copies every data range of [`offset`, `offset` + `count`) of the source.
CopyOutcome CopyData(FileHandle source, std::int64_t offset, std::int64_t count,
                     FileHandle output) {
  const std::int64_t end = offset + count;
  CopyProgress progress;
  std::int64_t start = 0;
  std::int64_t stop = 0;
  for (std::int64_t next = offset;
       next < end && platform::NextDataRange(source, next, end, &start, &stop);
       next = stop) {
    CopyOutcome outcome =
        CopyRange(source, start, stop, offset, output, &progress);
    if (outcome != CopyOutcome::kCopied) return outcome;
  }
  return CopyOutcome::kCopied;
}

// Moves `count` bytes between the file and memory in pieces, each with
// `request(offset, length, &piece)`, a read or a write of `length` bytes at
// `offset` in the caller's memory that tells in `piece` how many it moved.
// It stops at a piece that fails or moves fewer bytes than asked, and after
// one at whose end the file's exclusion was lost.
template <typename Request>
bool MoveInPieces(FileHandle file, std::size_t count, std::size_t* moved,
                  Request request) {
  StartProgress(static_cast<std::int64_t>(count));
  std::size_t size = kFirstPiece;
  bool sound = true;
  *moved = 0;
  while (sound && *moved < count) {
    std::size_t length = std::min(size, count - *moved);
    std::size_t piece = 0;
    double began = platform::MonotonicSeconds();
    sound = request(*moved, length, &piece);
    size = NextPieceSize(size, platform::MonotonicSeconds() - began);
    *moved += piece;
    AdvanceProgress(static_cast<std::int64_t>(*moved));
    sound = sound && platform::ExclusionHeld(file);
    if (piece < length) break;
  }
  EndProgress();
  return sound;
}

}  // namespace

// The pieces are kept between a twentieth and a quarter of a second:
//
//   the last piece took        the next piece is
//   -------------------------  ----------------------------------
//   less than 1/20 s           twice as large, up to 1 GiB
//   1/20 s to 1/4 s            as large
//   more than 1/4 s            half as large, down to 64 KiB
std::size_t NextPieceSize(std::size_t size, double seconds) {
  if (seconds < kQuickPiece) return std::min(size * 2, kLargestPiece);
  if (seconds > kSlowPiece) return std::max(size / 2, kSmallestPiece);
  return size;
}

CopyOutcome CopyPart(FileHandle source, std::int64_t offset, std::int64_t count,
                     FileHandle output) {
  StartProgress(count);
  CopyOutcome outcome = CopyData(source, offset, count, output);
  EndProgress();
  if (outcome == CopyOutcome::kCopied &&
      !platform::SetFileLength(output, count)) {
    return CopyOutcome::kOutputFailed;
  }
  return outcome;
}

bool ReadInPieces(FileHandle file, char* data, std::size_t count,
                  std::size_t* delivered) {
  return MoveInPieces(
      file, count, delivered,
      [&](std::size_t offset, std::size_t length, std::size_t* piece) {
        return platform::ReadBytes(file, data + offset, length, piece);
      });
}

bool WriteInPieces(FileHandle file, const char* data, std::size_t count,
                   std::size_t* written) {
  return MoveInPieces(
             file, count, written,
             [&](std::size_t offset, std::size_t length, std::size_t* piece) {
               return platform::WriteBytes(file, data + offset, length, piece);
             }) &&
         *written == count;
}
