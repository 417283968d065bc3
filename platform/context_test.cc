/*
 * Checks how contexts end, which reason they then give and how their values are found, through the
 * public interface alone.
 */
#include "platform/context.h"

#include "testing/testing.h"

namespace korvane {
namespace {

TEST(Context, CancellationReachesDescendantsOnly) {
  const auto [parent, cancelParent] = Context().WithTimeout(Patience);
  // The largest timeout is capped at the clock's last instant, then by the parent's deadline,
  // hence the equality below.
  const auto [child, cancelChild] = parent.WithTimeout(Duration::max());
  const auto [grandchild, cancelGrandchild] = child.WithTimeout(Patience);
  EXPECT_EQ(child.Deadline(), parent.Deadline());

  cancelChild();
  EXPECT_EQ(parent.Err(), std::nullopt);
  EXPECT_EQ(grandchild.Err(), Error(ErrCancelled));
  // A child made after its parent was cancelled is itself cancelled while being built.
  EXPECT_EQ(child.WithTimeout(Patience).first.Err(), Error(ErrCancelled));
}

TEST(Context, KeepsTheFirstReasonForEnding) {
  const auto [expired, cancel] = Context().WithTimeout(0s);
  cancel();
  EXPECT_EQ(expired.Err(), Error(ErrDeadlineExceeded));

  // The Cancel in the pair is dropped at the end of this statement, which cancels the context.
  const Context abandoned = Context().WithTimeout(Patience).first;
  EXPECT_EQ(abandoned.Err(), Error(ErrCancelled));
}

TEST(Context, IsDoneAtItsDeadline) {
  const auto [parent, cancelParent] = Context().WithTimeout(Patience);
  const auto [child, cancelChild] = parent.WithTimeout(20ms);
  const std::stop_token done = child.Done();
  EXPECT_TRUE(Eventually([&] { return done.stop_requested(); }));
  EXPECT_EQ(child.Err(), Error(ErrDeadlineExceeded));
  EXPECT_FALSE(parent.Done().stop_requested());

  // Whoever asks may hold a lock that a call-back needs.
  const auto [expired, cancel] = Context().WithTimeout(0s);
  // Declared after cancel and so destroyed before it: when cancel is dropped and raises the
  // signal, this call-back is already gone.
  const std::stop_callback another(expired.Cancelled(), [] { ADD_FAILURE() << "run by asking"; });
  EXPECT_TRUE(expired.Done().stop_requested());
}

TEST(Context, FindsTheNearestValueOfAKey) {
  static constexpr ContextKey<int> first, second, absent;
  const Context outer = Context()
                            .WithValue(first, std::make_shared<int>(1))
                            .WithValue(second, std::make_shared<int>(2));
  // The Cancel is dropped here too, so this context has ended, yet its values can still be read.
  const Context inner =
      outer.WithTimeout(Patience).first.WithValue(first, std::make_shared<int>(3));

  EXPECT_EQ(*outer.Value(first), 1);
  EXPECT_EQ(*inner.Value(first), 3);
  EXPECT_EQ(*inner.Value(second), 2);
  EXPECT_EQ(inner.Value(absent), nullptr);
}

}  // namespace
}  // namespace korvane
