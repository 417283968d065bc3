/*
 * Checks SystemStatsRecord on pairs of made-up readings whose counters all hold one value, so that
 * a case needs only two numbers and the time between them.
 */
#include "lib/system_deltas.h"

#include "testing/testing.h"

namespace korvane {
namespace {

// Every counter and gauge holds `value`.
SystemStats reading(Duration at, uint64_t value) {
  SystemStats stats{.CaptureTime =
                        Time(at / 1s, static_cast<int32_t>((at % 1s).count()), Zone::UTC())};
  // The capture time is not integral, so it stays as set above.
  records::ForEachField(stats, [value]<class T>(size_t, std::string_view, T& field) {
    if constexpr (std::integral<T>) field = value;
  });
  return stats;
}

TEST(SystemStatsRecord, ScalesGrowthAndTellsDipsFromRestarts) {
  // Over 400ms, 37 is halved to 18.5 and rounds up to 19. 199900us counts as 199ms, so 1990
  // becomes 2000. An idle count falling from 1000 to 501 lost less than what is left, which is a
  // dip; at 500 it is a restart.
  const struct {
    Duration elapsed;
    uint64_t prev, cur, delta, idleDelta;
  } cases[] = {
      {200ms, 100, 137, 37, 37},       {400ms, 100, 137, 19, 19},    {100ms, 100, 137, 74, 74},
      {199900us, 0, 1990, 2000, 2000}, {200ms, 1000, 40, 40, 40},    {200ms, 1000, 999, 999, 0},
      {200ms, 1000, 501, 501, 0},      {200ms, 1000, 500, 500, 500}, {1ms, 0, ~0ULL, ~0ULL, ~0ULL},
  };
  for (const auto& [elapsed, prev, cur, delta, idleDelta] : cases) {
    SystemStats expected = reading(elapsed, delta);
    expected.Idle = expected.Iowait = idleDelta;
    expected.ProcsRunning = expected.ProcsBlocked = cur;
    EXPECT_EQ(SystemStatsRecord(200, reading(elapsed, cur), reading(0s, prev)), expected) << cur;
  }
}

TEST(SystemStatsRecord, SkipsReadingsTooCloseOrOutOfOrder) {
  // 999us is cut to 0ms, which is too close.
  EXPECT_EQ(SystemStatsRecord(200, reading(999us, 2), reading(0s, 1)), std::nullopt);
  EXPECT_EQ(SystemStatsRecord(200, reading(0s, 2), reading(1s, 1)), std::nullopt);
}

}  // namespace
}  // namespace korvane
