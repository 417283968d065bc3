/*
 * Takes one integer across its signed limits, each expectation starting from the value the last
 * one left, and a fresh unsigned one below zero.
 */
#include "fernwire/atomic/atomic.h"

#include "testing/testing.h"

namespace korvane::fernwire::atomic {
namespace {

TEST(Atomic, GivesNewOrOldValuesAndWraps) {
  Int32 n;
  EXPECT_TRUE(n.CAS(0, 5));
  EXPECT_FALSE(n.CAS(0, 6));
  EXPECT_EQ(n.Swap(INT32_MAX), 5);
  EXPECT_EQ(n.Inc(), INT32_MIN);
  EXPECT_EQ(n.Add(-2), INT32_MAX - 1);
  EXPECT_EQ(Uint32().Dec(), UINT32_MAX);
}

}  // namespace
}  // namespace korvane::fernwire::atomic
