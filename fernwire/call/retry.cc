/*
 * Decides whether a failed attempt at a call may be repeated. An outcome is first reduced to an
 * error code, which the policy then accepts or refuses, and a request adds its limit on attempts.
 */
#include "fernwire/call/retry.h"

#include <utility>

#include "fernwire/wire/system_error.h"
#include "platform/socket.h"

namespace korvane::fernwire {
namespace {

SystemErrCode classify(const Result<>& outcome) {
  // A success counts as unexpected, so only RetryUnexpected and RetryIdempotent would repeat it.
  if (outcome) return ErrCodeUnexpected;
  return outcome.error().As<NetError>() ? ErrCodeNetwork : GetSystemErrorCode(outcome.error());
}

}  // namespace

std::string String(RetryOn policy) {
  switch (policy) {
    case RetryDefault: return "RetryDefault";
    case RetryConnectionError: return "RetryConnectionError";
    case RetryNever: return "RetryNever";
    case RetryNonIdempotent: return "RetryNonIdempotent";
    case RetryUnexpected: return "RetryUnexpected";
    case RetryIdempotent: return "RetryIdempotent";
  }
  return fmt::format("RetryOn({})", std::to_underlying(policy));
}

bool CanRetry(RetryOn policy, const Result<>& outcome) {
  const SystemErrCode code = classify(outcome);
  if (policy == RetryNever || code == ErrCodeBadRequest) return false;
  // Tested before the individual policies, so even RetryNonIdempotent repeats these two.
  if (code == ErrCodeBusy || code == ErrCodeDeclined) return true;
  if (policy == RetryDefault || policy == RetryConnectionError) return code == ErrCodeNetwork;
  if (policy == RetryUnexpected) return code == ErrCodeUnexpected;
  return policy == RetryIdempotent;
}

bool RequestState::HasRetries(const Result<>& outcome) const {
  // With MaxAttempts at 5, an Attempt of 4 may be followed by another and 5 may not.
  return retryOpts != nullptr && Attempt < retryOpts->MaxAttempts &&
         CanRetry(retryOpts->RetryOn, outcome);
}

void RequestState::AddSelectedPeer(std::string_view hostPort) {
  SelectedPeers.emplace(hostPort);
  // The host is stored as well, so a lookup can match another port on it.
  SelectedPeers.emplace(getHost(hostPort));
}

}  // namespace korvane::fernwire
