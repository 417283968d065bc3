// The retry loop.

#include "fernwire/channel.h"

namespace korvane::fernwire {
namespace {

Result<> runAttempt(const Context& runCtx, const RetriableFunc& attempt, RequestState& request) {
  const Duration timeout = request.retryOpts->TimeoutPerAttempt;
  // Zero sets no limit of its own, which leaves the deadline of the whole run.
  if (timeout == 0s) return attempt(runCtx, request);
  const auto [ctx, cancel] = runCtx.WithTimeout(timeout);
  return attempt(ctx, request);
}

}  // namespace

Result<> Channel::RunWithRetry(const Context& runCtx, const RetriableFunc& attempt) {
  const RetryOptions& options = getRetryOptions(runCtx);
  if (options.MaxAttempts < 0) {
    return Errorf("MaxAttempts must not be negative, but is {}", options.MaxAttempts);
  }

  // One state serves all attempts, so what an attempt notes in it is there for the next.
  RequestState request{.Start = common_->timeNow(), .retryOpts = &options};
  for (;;) {
    ++request.Attempt;
    Result<> outcome = runAttempt(runCtx, attempt, request);
    if (outcome) return {};
    if (!CanRetry(options.RetryOn, outcome)) {
      Logger().Infof("Failed after non-retriable error: {}", outcome);
      return outcome;
    }
    Logger().Infof("Retrying request after it failed with error {} on attempt {}/{}", outcome,
                   request.Attempt, options.MaxAttempts);
    // Looked at only after an attempt, so even the lowest limit allows one. With a limit of 1, a
    // retriable failure is logged as attempt 1/1 and returned here.
    if (request.Attempt >= options.MaxAttempts) return outcome;
  }
}

}  // namespace korvane::fernwire
