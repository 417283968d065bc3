/*
 * Checks the order, overwriting and release of samples on a ring of three, then has a crowd of
 * threads read a large ring without pause while one thread writes. Samples are compared by
 * pointer, so empty ones will do.
 */
#include "agent/memdb.h"

#include <latch>
#include <thread>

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
  // The write position has wrapped from 2 to 0, so this replaces s[0] and the count stays at 3.
  ring.writeSample(s[3]);
  EXPECT_THAT(ring.readSamples(~0U), ElementsAre(s[3], s[2], s[1]));
  EXPECT_THAT(ring.readSamples(0), ElementsAre());
  EXPECT_EQ(ring.dbCount(), 3U);
  // Only the array still holds it, so the ring has let go of its share.
  EXPECT_EQ(s[0].use_count(), 1);
}

TEST(SampleRing, ACrowdOfReadersCannotKeepTheWriterOut) {
  constexpr uint32_t size = 20'000;
  constexpr int crowd = 32;
  SampleRing ring(size);
  const SamplePtr sample = std::make_shared<sampleBatch>();
  // A full ring makes each read copy 20,000 pointers under the lock, so that reads overlap.
  for (uint32_t i = 0; i < size; ++i) ring.writeSample(sample);

  // The readers stop at this time too. A writer that was kept out therefore gets through in the
  // end, and the test fails below instead of hanging.
  const Instant givingUp = After(Patience);
  std::latch reading(crowd);
  std::array<std::jthread, crowd> readers;
  for (std::jthread& reader : readers) {
    reader = std::jthread([&](const std::stop_token& stop) {
      reading.count_down();
      while (!stop.stop_requested() && Clock::now() < givingUp) ring.readSamples(size);
    });
  }
  reading.wait();
  for (int i = 0; i < 100; ++i) ring.writeSample(sample);
  EXPECT_LT(Clock::now(), givingUp);
  for (std::jthread& reader : readers) reader.request_stop();
}

}  // namespace
}  // namespace korvane
