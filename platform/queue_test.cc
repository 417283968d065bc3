/*
 * Checks the queue's order and its draining after Close, then each way in which a blocked Push or
 * Pop can give up.
 */
#include "platform/queue.h"

#include <thread>

#include "testing/testing.h"

namespace korvane {
namespace {

TEST(Queue, KeepsOrderAcrossThreadsAndDrainsAfterClose) {
  constexpr int count = 10'000;
  // Room for only two makes the producer wait for the consumer again and again.
  Queue<int> queue(2);
  const std::jthread producer([&] {
    for (int i = 0; i < count; ++i) EXPECT_TRUE(queue.Push(i));
    queue.Close();
    EXPECT_FALSE(queue.Push(count));
  });

  int next = 0;
  while (const auto item = queue.Pop()) EXPECT_EQ(*item, next++);
  EXPECT_EQ(next, count);
}

TEST(Queue, WaitsEndWithDeadlineCancellationOrAlarm) {
  Queue<int> full(1), empty(1);
  // A deadline long past does not stop a Push that finds room.
  ASSERT_TRUE(full.Push(1, Instant::min()));
  EXPECT_FALSE(full.Push(2, After(1ms)));

  // Repeated, so that the wake-up falls on every side of going to sleep.
  for (int round = 0; round < 200; ++round) {
    // The timeout is out of reach, so only cancel can end the Pop below.
    const auto [ctx, cancel] = Context().WithTimeout(Duration::max());
    const std::stop_source alarm;
    const std::jthread waker([&] {
      cancel();
      alarm.request_stop();
    });
    EXPECT_EQ(empty.Pop(ctx), std::nullopt);
    EXPECT_FALSE(full.Push(2, Until(Context(), alarm.get_token())));
  }
  // Still the first item: none of the refused pushes left anything behind.
  EXPECT_EQ(full.Pop(Instant::min()), 1);
}

}  // namespace
}  // namespace korvane
