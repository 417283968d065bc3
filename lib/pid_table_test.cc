/*
 * Checks that walking, counting and searching a table hold up across its blocks.
 */
#include "lib/pid_table.h"

#include "testing/testing.h"

namespace korvane {
namespace {

TEST(PidTable, KeepsItsOrderAcrossBlocksWhateverWasReserved) {
  // A pair of ints takes 8 bytes, so 1024 fit a block and 2048 fill exactly two. Reserving 1500
  // leaves the second block to grow.
  for (const size_t reserved : {0, 1500, 2048, 5000}) {
    PidTable<int> table;
    table.reserve(reserved);
    for (int pid = 0; pid < 2048; ++pid) table.emplace(pid, -pid);

    int next = 0;
    for (const auto& [pid, record] : table) ASSERT_TRUE(pid == next++ && record == -pid);
    EXPECT_EQ(next, 2048);
    EXPECT_EQ(table.size(), 2048U);
    EXPECT_EQ(table.Find(2048), nullptr);
  }
}

}  // namespace
}  // namespace korvane
