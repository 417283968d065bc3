/*
 * Checks the text of times in named, fixed and local zones, the difference of two times, and the
 * text of durations. The cases include both ends of the 64-bit count of seconds, where the
 * arithmetic would overflow first.
 */
#include "platform/wall_time.h"

#include "testing/testing.h"

namespace korvane {
namespace {

constexpr int64_t noon = 63'623'966'400;  // 2017-03-01 12:00:00 UTC
constexpr int64_t lowest = std::numeric_limits<int64_t>::min();
constexpr int64_t highest = std::numeric_limits<int64_t>::max();

TEST(Time, PrintsInItsZone) {
  // Fixes the local zone, so that the results do not depend on the machine. In this notation
  // offsets count westwards: "CET-1" is one hour east of UTC.
  const ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  const std::pair<Time, std::string> cases[] = {
      {Time(), "0001-01-01 00:00:00 +0000 UTC"},
      {{noon, 500'000'000, Zone::Local()}, "2017-03-01 13:00:00.5 +0100 CET"},
      {{noon + 122 * 86'400L, 1, Zone::Local()}, "2017-07-01 14:00:00.000000001 +0200 CEST"},
      {{noon, 0, Zone::Fixed(-(12 * 60 + 30) * 60)}, "2017-02-28 23:30:00 -1230 -1230"},
      {{-1, 0, Zone::UTC()}, "0000-12-31 23:59:59 +0000 UTC"},
      {{highest, 0, Zone::Fixed(3600)}, "292277024627-12-06 16:30:07 +0100 +0100"},
  };
  for (const auto& [time, text] : cases) EXPECT_EQ(time.String(), text);
  // This instant cannot be expressed in the C library's epoch, so the local rules are all zeros:
  // offset 0 and no name, for which the offset is printed again.
  EXPECT_THAT(Time(lowest, 0, Zone::Local()).String(), testing::EndsWith(" +0000 +0000"));
}

TEST(Time, SubtractionSaturates) {
  const Time first(lowest, 0, Zone::UTC()), last(highest, 0, Zone::UTC());
  // The second zone is 60 seconds east, which must not affect the difference.
  EXPECT_EQ(Time(noon + 1, 100, Zone::UTC()) - Time(noon, 300, Zone::Fixed(60)), 1s - 200ns);
  EXPECT_EQ(last - first, Duration::max());
  EXPECT_EQ(first - last, Duration::min());
}

// The smallest Duration is included because its magnitude does not fit in the type, so it cannot
// simply be negated for printing.
TEST(Duration, PrintsInItsLargestUnit) {
  const std::pair<Duration, std::string> cases[] = {
      {0s, "0s"},
      {999ns, "999ns"},
      {1001ns, "1.001µs"},
      {1500us, "1.5ms"},
      {1s, "1s"},
      {-90s, "-1m30s"},
      {1h + 50ms, "1h0m0.05s"},
      {Duration::min(), "-2562047h47m16.854775808s"},
  };
  for (const auto& [duration, text] : cases) EXPECT_EQ(FormatDuration(duration), text);
}

}  // namespace
}  // namespace korvane
