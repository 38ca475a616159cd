// The progress line: when it is due and what it says. A copy of 2 GB from a
// USB disk or a network share takes a minute; the line tells that the work
// goes on, how far it has come and how long it will still take. Short work
// shows nothing: the line appears only after the first second, so that the
// screen of a quick command never flickers.
//
//   the work has run     the terminal              the line
//   -------------------  ------------------------  ---------------------
//   1 s or less          any                       not shown
//   more than 1 s        none, or in background    not shown (erased if
//                                                  it was)
//   more than 1 s        in the foreground         shown, updated when a
//                                                  quarter second has
//                                                  passed since the last
//                                                  look
//   ended (EndProgress)  any                       erased if shown
//
// The figures are in the units of the commands, KB of 1000 bytes and MB of
// 1000000, rounded down, so that the part never looks complete before it is.

#include "transfer/progress.h"

#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "platform/progress.h"
#include "transfer/progress_state.h"

ProgressRecord ProgressState;

namespace {

// The quiet time before the first line, and the shortest time between two
// looks at the terminal (and so between two updates of the line).
constexpr double kQuietSeconds = 1.0;
constexpr double kUpdateSeconds = 0.25;

// A time left beyond this many seconds (100 hours) is too far off to tell.
constexpr double kLongestTimeLeft = 360000;

// The largest rate that the text takes in whole bytes a second, well inside
// the range of std::int64_t.
constexpr double kLargestRate = 1e18;

// The value in units of `unit` bytes (1000 or 1000000) with one decimal,
// rounded down: "1234.5".
std::string Tenths(std::int64_t value, std::int64_t unit) {
  std::int64_t tenths = value / (unit / 10);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

// "1234.5 of 2000.0 MB", in the unit that suits the whole part: Bytes below
// 10000 bytes, KB below 10000 KB, MB above.
std::string AmountPiece(std::int64_t done, std::int64_t total) {
  if (total < 10000) {
    return std::to_string(done) + " of " + std::to_string(total) + " Bytes";
  }
  std::int64_t unit = total < 10000000 ? 1000 : 1000000;
  return Tenths(done, unit) + " of " + Tenths(total, unit) +
         (unit == 1000 ? " KB" : " MB");
}

// The share done in whole percent, rounded down: 100 only once every byte is
// done.
std::string PercentPiece(std::int64_t done, std::int64_t total) {
  int percent = 100;
  if (done < total) {
    percent = static_cast<int>(static_cast<double>(done) * 100 /
                               static_cast<double>(total));
    if (percent > 99) percent = 99;
  }
  return std::to_string(percent) + "%";
}

// "35.2 MB/s", in the unit that suits the rate itself.
std::string RatePiece(double rate) {
  auto bytes =
      static_cast<std::int64_t>(rate < kLargestRate ? rate : kLargestRate);
  if (bytes < 10000) return std::to_string(bytes) + " Bytes/s";
  if (bytes < 10000000) return Tenths(bytes, 1000) + " KB/s";
  return Tenths(bytes, 1000000) + " MB/s";
}

// "0:21 left" or "1:02:03 left", rounded up; empty when too far off.
std::string TimeLeftPiece(double seconds) {
  if (!(seconds < kLongestTimeLeft)) return "";
  auto whole = static_cast<std::int64_t>(seconds);
  if (static_cast<double>(whole) < seconds) ++whole;
  std::int64_t hours = whole / 3600;
  std::string minutes = std::to_string(whole / 60 % 60);
  std::string rest = std::to_string(whole % 60);
  if (rest.size() < 2) rest = "0" + rest;
  if (hours == 0) return minutes + ":" + rest + " left";
  if (minutes.size() < 2) minutes = "0" + minutes;
  return std::to_string(hours) + ":" + minutes + ":" + rest + " left";
}

// The pieces of the line, in their order on it.
enum Piece { kAmount, kPercent, kRate, kTimeLeft, kPieceCount };

// The forms of the line, widest first; the first that fits is shown. The
// percentage is the last to go.
//
//   amount  percentage  rate  time left
//   ------  ----------  ----  ---------
//   yes     yes         yes   yes
//   yes     yes         no    yes
//   no      yes         no    yes
//   no      yes         no    no
constexpr bool kForms[][kPieceCount] = {{true, true, true, true},
                                        {true, true, false, true},
                                        {false, true, false, true},
                                        {false, true, false, false}};

// The pieces of the form, two blanks apart; an empty piece is left out.
std::string JoinForm(const bool (&form)[kPieceCount],
                     const std::string (&pieces)[kPieceCount]) {
  std::string text;
  for (int piece = 0; piece < kPieceCount; ++piece) {
    if (!form[piece] || pieces[piece].empty()) continue;
    if (!text.empty()) text += "  ";
    text += pieces[piece];
  }
  return text;
}

// The line is no longer to be seen: erased where it stands.
void HideLine() {
  if (ProgressState.Shown) platform::EraseProgressLine();
  ProgressState.Shown = false;
}

}  // namespace

// The rate, and with it the time left, is unknown until some bytes are done
// in a time that the clock could tell.
std::string ProgressText(std::int64_t done, std::int64_t total, double seconds,
                         int width) {
  if (total < 0) total = 0;
  if (done < 0) done = 0;
  if (done > total) done = total;
  std::string pieces[kPieceCount] = {AmountPiece(done, total),
                                     PercentPiece(done, total), "", ""};
  if (done > 0 && seconds > 0) {
    double rate = static_cast<double>(done) / seconds;
    pieces[kRate] = RatePiece(rate);
    pieces[kTimeLeft] = TimeLeftPiece(static_cast<double>(total - done) / rate);
  }
  for (const auto& form : kForms) {
    std::string text = JoinForm(form, pieces);
    if (static_cast<int>(text.size()) <= width) return text;
  }
  return "";
}

void StartProgress(std::int64_t total) {
  HideLine();
  double now = platform::MonotonicSeconds();
  ProgressState = ProgressRecord();
  ProgressState.Running = true;
  ProgressState.Total = total;
  ProgressState.StartSeconds = now;
  ProgressState.NextLook = now + kQuietSeconds;
}

// The line stays one column narrower than the terminal: a console of Windows,
// and some terminals, move the cursor to the next line as soon as the last
// column is written, and the carriage return would then no longer reach the
// line.
void AdvanceProgress(std::int64_t done) {
  if (!ProgressState.Running || ProgressState.Refused) return;
  double now = platform::MonotonicSeconds();
  if (now <= ProgressState.NextLook) return;
  ProgressState.NextLook = now + kUpdateSeconds;
  int width = platform::ProgressLineWidth();
  std::string text;
  if (width > 0) {
    text = ProgressText(done, ProgressState.Total,
                        now - ProgressState.StartSeconds, width - 1);
  }
  if (text.empty()) {
    HideLine();
    return;
  }
  ProgressState.Shown = true;
  if (!platform::ShowProgressLine(text)) ProgressState.Refused = true;
}

void EndProgress() {
  HideLine();
  ProgressState = ProgressRecord();
}
