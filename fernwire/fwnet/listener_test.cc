/*
 * Checks, with real listeners and threads already waiting in Accept, that the wrapper's Close lets
 * them leave before it returns. A counter in the inner listener shows when the threads have got
 * inside, so Close runs against accepts that are under way.
 */
#include "fernwire/fwnet/listener.h"

#include <atomic>
#include <thread>

#include "testing/real_listener.h"
#include "testing/testing.h"

namespace korvane::fernwire::fwnet {
namespace {

// A real listener that counts the accepts within it.
struct watchedListener final : RealListener {
  Result<SocketPtr> Accept() override {
    ++inside;
    Result<SocketPtr> accepted = RealListener::Accept();
    --inside;
    return accepted;
  }

  std::atomic<int> inside = 0;
};

TEST(WrappedListener, CloseReturnsOnlyAfterEveryAccept) {
  auto inner = std::make_unique<watchedListener>();
  const std::atomic<int>& inside = inner->inside;
  const auto listener = WrapListener(std::move(inner));

  // Declared after the listener, so the threads are joined before it is destroyed.
  std::array<std::jthread, 8> accepting;
  for (std::jthread& thread : accepting) {
    thread = std::jthread([&] { EXPECT_FALSE(listener->Accept()); });
  }
  ASSERT_TRUE(Eventually([&] { return inside == 8; }));

  Must(listener->Close());
  EXPECT_EQ(inside, 0);
  EXPECT_FALSE(listener->Close());
  EXPECT_FALSE(listener->Accept());
}

// For ThreadSanitizer to judge.
TEST(WrappedListener, MayBeDestroyedAsSoonAsCloseReturns) {
  auto inner = std::make_unique<watchedListener>();
  const std::atomic<int>& inside = inner->inside;
  auto listener = WrapListener(std::move(inner));
  // Captures the listener itself and not the unique_ptr, since reading the pointer here while
  // reset() writes it would be a race of the test's own.
  const std::jthread accepting([&accepted = *listener] { EXPECT_FALSE(accepted.Accept()); });
  ASSERT_TRUE(Eventually([&] { return inside == 1; }));

  Must(listener->Close());
  listener.reset();
}

}  // namespace
}  // namespace korvane::fernwire::fwnet
