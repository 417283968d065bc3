/*
 * Takes one budget of 100 bytes through full use, a refusal, an uncounted small request and an
 * oversized one. The expired context makes a request that finds no room fail at once.
 */
#include "agent/answer_budget.h"

#include <thread>

#include "fernwire/wire/system_error.h"
#include "testing/testing.h"

namespace korvane {
namespace {

TEST(AnswerBudget, LargeAnswersTakeTurnsAndSmallOnesPass) {
  AnswerBudget budget(100, 10);
  const auto [expired, cancel] = Context().WithTimeout(0s);
  AnswerBudget::Lease first = Must(budget.Reserve(expired, 60));
  AnswerBudget::Lease second = Must(budget.Reserve(expired, 40));
  EXPECT_EQ(ErrorOf(budget.Reserve(expired, 11)), fernwire::ErrTimeout);
  EXPECT_TRUE(budget.Reserve(expired, 10));

  // 1000 is over the total, so it is granted only when used is back to 0, after both resets. The
  // thread joins before the budget goes.
  const std::jthread oversized([&] { EXPECT_TRUE(budget.Reserve(Context(), 1000)); });
  first.reset();
  second.reset();
}

}  // namespace
}  // namespace korvane
