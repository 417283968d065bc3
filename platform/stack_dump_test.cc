/*
 * Checks that a dump of all stacks names the function in which another thread is blocked, and that
 * taking one does not make that thread's read fail. Each test parks a thread inside an exported,
 * never inlined function, polls AllStacks until the name appears, and then releases the thread.
 */
#include "platform/stack_dump.h"

#include <unistd.h>

#include <future>
#include <thread>

#include "platform/fd.h"
#include "platform/queue.h"
#include "testing/testing.h"

namespace korvane {

// Outside the unnamed namespace: only exported functions have names in a dump.
[[gnu::noinline]] bool ParkedInThisFunction(Queue<int>& queue) { return queue.Pop().has_value(); }
[[gnu::noinline]] bool ReadsInThisFunction(const Fd& fd) {
  char byte = 0;
  return read(fd.Get(), &byte, 1) == 1;
}

namespace {

TEST(StackDump, ShowsWhereOtherThreadsStandWithoutAddresses) {
  Queue<int> queue(1);
  const std::jthread parked([&] { EXPECT_FALSE(ParkedInThisFunction(queue)); });

  std::string dump;
  EXPECT_TRUE(Eventually([&] {
    dump = AllStacks();
    return dump.contains("korvane::ParkedInThisFunction(");
  })) << dump;
  EXPECT_THAT(dump, testing::Not(testing::ContainsRegex("0x[0-9a-f]{9}")));
  EXPECT_FALSE(CurrentStack().contains("ParkedInThisFunction"));
  // Ends the Pop without a value, so that the parked thread returns. The jthread is declared after
  // the queue and therefore joined before the queue is destroyed.
  queue.Close();
}

#ifndef __SANITIZE_THREAD__
TEST(StackDump, DoesNotFailAnotherThreadsRead) {
  std::array<int, 2> ends{};
  ASSERT_EQ(pipe(ends.data()), 0);
  const Fd in(ends[0]), out(ends[1]);
  auto reading = std::async(std::launch::async, [&] { return ReadsInThisFunction(in); });

  EXPECT_TRUE(Eventually([] { return AllStacks().contains("ReadsInThisFunction"); }));
  // Until this byte arrives the pipe is empty, so the dumps were taken while the read was blocked.
  // A read ended early with EINTR would have returned -1 and made the result false.
  Must(WriteAll(out.Get(), "x"));
  EXPECT_TRUE(reading.get());
}
#endif

}  // namespace
}  // namespace korvane
