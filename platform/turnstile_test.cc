/*
 * Checks that a Turnstile refuses an expired context even with turns free, refuses a brief one
 * while all are taken, and admits a waiting thread once a turn is dropped.
 */
#include "platform/turnstile.h"

#include <thread>

#include "testing/testing.h"

namespace korvane {
namespace {

TEST(Turnstile, GivesSoManyTurnsAtOnceAndNoneTooLate) {
  Turnstile turnstile(2);
  const auto [expired, cancelExpired] = Context().WithTimeout(0s);
  EXPECT_FALSE(turnstile.Enter(expired));

  Turnstile::Turn first = turnstile.Enter({});
  const Turnstile::Turn second = turnstile.Enter({});
  const auto [brief, cancelBrief] = Context().WithTimeout(20ms);
  EXPECT_FALSE(turnstile.Enter(brief));

  // Whether this thread asks before or after the reset below, it must get the turn given up there.
  const std::jthread third([&] { EXPECT_TRUE(turnstile.Enter({})); });
  first.reset();
}

}  // namespace
}  // namespace korvane
