#include "lib/histogram.h"

#include "testing/testing.h"

namespace korvane {
namespace {

TEST(Histogram, ReportsTheRangeOfEquivalentValues) {
  const struct {
    int64_t value, lowest, middle, highest;
  } cases[] = {
      {0, 0, 0, 0},
      {255, 255, 255, 255},
      {256, 256, 257, 257},
      {301, 300, 301, 301},
      {512, 512, 514, 515},
      {1'500'000, 1'499'136, 1'503'232, 1'507'327},
      {100'000'000, 99'614'720, 99'876'864, 100'139'007},
  };
  for (const auto& [value, lowest, middle, highest] : cases) {
    Histogram histogram(100'000'000);
    ASSERT_TRUE(histogram.RecordValue(value));
    EXPECT_FALSE(histogram.RecordValue(100'000'001));
    EXPECT_FALSE(histogram.RecordValue(-1));
    EXPECT_EQ(histogram.Min(), lowest);
    EXPECT_EQ(histogram.Mean(), static_cast<double>(middle));
    EXPECT_EQ(histogram.Max(), highest);
    EXPECT_EQ(histogram.ValueAtPercentile(1), highest);
  }
}

TEST(Histogram, PercentilesRoundTheirRank) {
  Histogram histogram(1000);
  for (const int64_t value : {50, 10, 40, 20, 30}) histogram.RecordValue(value);
  EXPECT_EQ(histogram.ValueAtPercentile(49), 20);
  EXPECT_EQ(histogram.ValueAtPercentile(50), 30);
  EXPECT_EQ(histogram.ValueAtPercentile(89), 40);
  EXPECT_EQ(histogram.ValueAtPercentile(90), 50);
}

}  // namespace
}  // namespace korvane
