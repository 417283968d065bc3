/*
 * Exercises pooled tasks, thread start-up and timers through what a caller can observe: the number
 * of threads in the process, the text of an error, and the order in which call-backs report to a
 * queue.
 */
#include "platform/task.h"

#include <latch>

#include "platform/process.h"
#include "platform/queue.h"
#include "platform/timer.h"
#include "testing/testing.h"

namespace korvane {
namespace {

TEST(Task, NeverQueuesBehindAnotherAndIdleThreadsRetire) {
  constexpr int count = 50;
  // The test itself is the last party. All 50 tasks must be running at once before the latch can
  // open, so a task queued behind another would hang the test.
  const auto allRunning = std::make_shared<std::latch>(count + 1);
  for (int i = 0; i < count; ++i) Must(StartTask([allRunning] { allRunning->arrive_and_wait(); }));

  const uint64_t busy = CurrentUsage().threads;
  allRunning->arrive_and_wait();
  EXPECT_TRUE(Eventually([&] { return CurrentUsage().threads <= busy - count; }));
}

TEST(Task, ReportsAThreadThatCannotStart) {
  const ThreadFamine famine;
  EXPECT_THAT(ErrorOf(StartThread("doomed", [] {})).Text(), testing::StartsWith("start thread: "));
}

TEST(Timer, FiresInOrderUnlessWithdrawn) {
  const auto fired = std::make_shared<Queue<int>>(10);
  const auto report = [fired](int id) { return [fired, id] { (void)fired->Push(id); }; };

  const Timer distant = Must(Timer::At(Instant::max(), report(0)));
  const Instant start = Clock::now();
  const Timer first = Must(Timer::At(start + 10ms, report(1)));
  const Timer second = Must(Timer::At(start + 20ms, report(2)));
  EXPECT_EQ(fired->Pop(), 1);
  EXPECT_EQ(fired->Pop(), 2);
  EXPECT_GE(Clock::now(), start + 20ms);

  const long holders = fired.use_count();
  // The returned Timer is a temporary, so it is withdrawn at the end of this statement, and its
  // copy of `fired` must go with it. The count may even fall, as the timer thread may still have
  // been holding the second call-back when `holders` was read.
  Must(Timer::At(After(Patience), report(3)));
  EXPECT_LE(fired.use_count(), holders) << "a withdrawn call-back is still held";
}

}  // namespace
}  // namespace korvane
