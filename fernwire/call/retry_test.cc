#include "fernwire/call/retry.h"

#include "fernwire/wire/system_error.h"
#include "platform/socket.h"
#include "testing/testing.h"

namespace korvane::fernwire {
namespace {

TEST(Retry, EachPolicyRetriesItsOwnErrors) {
  // One letter for each policy from 0 to 6, of which the last has no name.
  const std::pair<Result<>, std::string_view> cases[] = {
      {ErrTimeout, ".....y."},
      {ErrRequestCancelled, ".....y."},
      {ErrServerBusy, "yy.yyyy"},
      {ErrChannelClosed, "yy.yyyy"},
      {ErrTimeoutRequired, "......."},
      {ErrMethodTooLarge, ".....y."},
      {Error("plain"), "....yy."},
      {{}, "....yy."},
      {NewSystemError(ErrCodeNetwork, "EOF"), "yy...y."},
      {Error::Make<NetError>("dial", ECONNREFUSED), "yy...y."},
  };
  for (const auto& [outcome, expected] : cases) {
    std::string decisions;
    for (int policy = 0; policy < 7; ++policy) {
      decisions += CanRetry(RetryOn{policy}, outcome) ? 'y' : '.';
    }
    EXPECT_EQ(decisions, expected) << fmt::format("{}", outcome);
  }
}

}  // namespace
}  // namespace korvane::fernwire
