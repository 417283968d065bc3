/*
 * Builds contexts from parents and from reused builders, then checks what is inherited, replaced
 * or shared. Pointer comparisons show that a record is the same object, while comparisons of
 * contents show merged values.
 */
#include "fernwire/call/context_builder.h"

#include "testing/testing.h"

namespace korvane::fernwire {
namespace {

TEST(ContextBuilder, InheritsFromItsParent) {
  const auto [parent, cancelParent] = ContextBuilder()
                                          .SetTimeout(Patience)
                                          .AddHeader("a", "1")
                                          .AddHeader("b", "2")
                                          .SetExternalSpan(1, 3, 2, true)
                                          .Build();
  // Set on the parent so that the null found in the child below proves that it has its own
  // container.
  parent.SetResponseHeaders(std::make_shared<TextMap>());
  EXPECT_EQ(*CurrentSpan(parent), Span(1, 2, 3, true));

  ContextBuilder builder;
  const auto [child, cancel] = builder.SetParentContext(parent)
                                   .SetTimeout(2 * Patience)
                                   .AddHeader("b", "3")
                                   .DisableTracing()
                                   .Build();
  EXPECT_EQ(*child.Headers(), (TextMap{{"a", "1"}, {"b", "3"}}));
  EXPECT_EQ(*parent.Headers(), (TextMap{{"a", "1"}, {"b", "2"}}));
  EXPECT_EQ(child.ResponseHeaders(), nullptr);
  // The child asked for twice the time but is held to the parent's deadline.
  EXPECT_EQ(child.Deadline(), parent.Deadline());
  EXPECT_EQ(CurrentSpan(child), CurrentSpan(parent));
  // Tracing was disabled only through the child, and the parent sees it because they share the
  // span.
  EXPECT_FALSE(CurrentSpan(parent)->TracingEnabled());

  const auto own = std::make_shared<TextMap>(TextMap{{"c", "4"}});
  EXPECT_EQ(builder.SetHeaders(own).Build().first.Headers(), own);
}

TEST(ContextBuilder, SharesItsRecordsWithWhatItBuilds) {
  ContextBuilder builder;
  // No timeout is set for the whole call, so the context has expired as soon as it is built.
  const auto [first, cancelFirst] = builder.SetTimeoutPerAttempt(1s).SetShardKey("k").Build();
  const auto [second, cancelSecond] = builder.Build();
  EXPECT_EQ(contextError(first), Error(ErrTimeout));
  EXPECT_EQ(currentCallOptions(first), currentCallOptions(second));
  EXPECT_NE(CurrentSpan(first)->TraceID(), CurrentSpan(second)->TraceID());

  EXPECT_EQ(getRetryOptions(first).TimeoutPerAttempt, 1s);
  // getRetryOptions above wrote the default into the builder's record, so this line depends on
  // that call.
  EXPECT_EQ(builder.RetryOptions->MaxAttempts, 5);
}

}  // namespace
}  // namespace korvane::fernwire
