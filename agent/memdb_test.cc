#include "agent/memdb.h"

#include "testing/testing.h"

namespace korvane {
namespace {

using testing::ElementsAre;

TEST(SampleRing, KeepsTheNewestAndFreesTheRest) {
  SampleRing ring(3);
  EXPECT_THAT(ring.readSamples(10), ElementsAre());

  std::array<SamplePtr, 4> s;
  for (SamplePtr& sample : s) sample = std::make_shared<sampleBatch>();
  ring.writeSample(s[0]);
  ring.writeSample(s[1]);
  EXPECT_THAT(ring.readSamples(10), ElementsAre(s[1], s[0]));
  ring.writeSample(s[2]);
  EXPECT_THAT(ring.readSamples(2), ElementsAre(s[2], s[1]));
  ring.writeSample(s[3]);
  EXPECT_THAT(ring.readSamples(~0U), ElementsAre(s[3], s[2], s[1]));
  EXPECT_THAT(ring.readSamples(0), ElementsAre());
  EXPECT_EQ(ring.dbCount(), 3U);
  EXPECT_EQ(s[0].use_count(), 1);
}

}  // namespace
}  // namespace korvane
