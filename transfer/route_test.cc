// Tests of the choice of a part's route, by its facts alone, and of the room
// that an overwrite through an aside file needs.

#include "transfer/route.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "command/command_state.h"

namespace {

// Every combination of the facts, against the table of ChooseRoute.
TEST(RouteTest, ThePartIsCopiedWhereverTheSystemCanAndTheSourceHoldsIt) {
  for (int bits = 0; bits < 32; ++bits) {
    RouteFacts facts;
    facts.WriteToFile = (bits & 1) != 0;
    facts.SystemCopies = (bits & 2) != 0;
    facts.SourceHoldsPart = (bits & 4) != 0;
    facts.OutputExists = (bits & 8) != 0;
    facts.RoomForAside = (bits & 16) != 0;
    SCOPED_TRACE(bits);
    Route expected = Route::kThroughMemory;
    if (facts.WriteToFile && facts.SystemCopies && facts.SourceHoldsPart) {
      if (!facts.OutputExists) {
        expected = Route::kCopyToNewFile;
      } else if (facts.RoomForAside) {
        expected = Route::kCopyThroughAside;
      }
    }
    EXPECT_EQ(ChooseRoute(facts), expected);
  }
}

// The aside file takes the part, and the output the part less what it held
// already; a sixteenth of that and 1 MiB more stay free.
TEST(RouteTest, AnAsideFileNeedsRoomForThePartTwiceOverAShorterOutput) {
  constexpr std::int64_t kMiB = 1 << 20;
  struct Case {
    std::int64_t Part;
    std::int64_t Length;
    std::int64_t Room;
    bool Enough;
  };
  for (const Case& c : {
           Case{16 * kMiB, 0, 35 * kMiB, true},
           Case{16 * kMiB, 0, 35 * kMiB - 1, false},
           Case{16 * kMiB, 16 * kMiB, 18 * kMiB, true},
           Case{16 * kMiB, 16 * kMiB, 18 * kMiB - 1, false},
           Case{16 * kMiB, 1 << 30, 18 * kMiB, true},
           Case{0, 0, kMiB, true},
           Case{0, 0, kMiB - 1, false},
           Case{2147483647, 0, std::int64_t{5} << 30, true},
           Case{2147483647, 0, std::int64_t{4} << 30, false},
       }) {
    SCOPED_TRACE(std::to_string(c.Part) + " over " + std::to_string(c.Length) +
                 " in " + std::to_string(c.Room));
    EXPECT_EQ(HasRoomForAside(c.Part, c.Length, c.Room), c.Enough);
  }
}

}  // namespace
