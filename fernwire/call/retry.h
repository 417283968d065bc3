#pragma once

#include <set>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/wall_time.h"

namespace korvane::fernwire {

// Which failures are tried again. All but RetryNever retry a call that was busy or declined, which
// has certainly not run; none retries a bad request.
enum class RetryOn {
  RetryDefault = 0,          // as RetryConnectionError
  RetryConnectionError = 1,  // network errors too
  RetryNever = 2,
  RetryNonIdempotent = 3,  // nothing more
  RetryUnexpected = 4,     // unexpected errors too
  RetryIdempotent = 5,     // everything else too
};
using enum RetryOn;

std::string String(RetryOn policy);

// An application error, whose call did not fail, is given as success; it counts as unexpected.
bool CanRetry(RetryOn policy, const Result<>& outcome);

struct RetryOptions {
  int MaxAttempts = 0;  // 0 for the default
  fernwire::RetryOn RetryOn = RetryDefault;
  Duration TimeoutPerAttempt{};  // 0 for none
};

inline constexpr RetryOptions defaultRetryOptions{.MaxAttempts = 5};

// Addresses, and the hosts in them.
using PeerSet = std::set<std::string, std::less<>>;

// What the attempts of one request share. For one thread at a time.
struct RequestState {
  bool HasRetries(const Result<>& outcome) const;
  Duration SinceStart(const Time& now) const { return now - Start; }
  int RetryCount() const { return Attempt - 1; }

  const PeerSet& PrevSelectedPeers() const { return SelectedPeers; }
  void AddSelectedPeer(std::string_view hostPort);

  Time Start;
  PeerSet SelectedPeers;
  int Attempt = 0;  // 1 during the first
  const RetryOptions* retryOpts = nullptr;
};

// Up to the first colon.
inline std::string_view getHost(std::string_view hostPort) {
  return hostPort.substr(0, hostPort.find(':'));
}

}  // namespace korvane::fernwire
