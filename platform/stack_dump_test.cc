#include "platform/stack_dump.h"

#include <thread>

#include "platform/queue.h"
#include "testing/testing.h"

namespace korvane {

// Outside the unnamed namespace: only exported functions have names in a dump.
[[gnu::noinline]] bool ParkedInThisFunction(Queue<int>& queue) { return queue.Pop().has_value(); }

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
  queue.Close();
}

}  // namespace
}  // namespace korvane
