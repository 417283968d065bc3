#include "platform/context.h"

#include <algorithm>
#include <atomic>

namespace korvane {

// The part of a context that can end.
class Context::scope {
 public:
  scope(Instant deadline, std::stop_token parent)
      : deadline_(deadline), followParent_(std::move(parent), canceller{this}) {}

  Instant Deadline() const { return deadline_; }
  std::stop_token Done() const { return source_.get_token(); }

  std::optional<Error> Err() {
    noticeDeadline();
    if (outcome_ == outcome::running) return std::nullopt;
    return outcome_ == outcome::expired ? Error(ErrDeadlineExceeded) : Error(ErrCancelled);
  }

  void Cancel() {
    noticeDeadline();
    settle(outcome::cancelled);
    source_.request_stop();
  }

 private:
  enum class outcome { running, expired, cancelled };

  struct canceller {
    scope* target;
    void operator()() const { target->Cancel(); }
  };

  void noticeDeadline() {
    if (outcome_ == outcome::running && Clock::now() >= deadline_) settle(outcome::expired);
  }

  void settle(outcome first) {
    outcome expected = outcome::running;
    outcome_.compare_exchange_strong(expected, first);
  }

  const Instant deadline_;
  std::atomic<outcome> outcome_ = outcome::running;
  std::stop_source source_;
  std::stop_callback<canceller> followParent_;  // last: it may fire during construction
};

std::pair<Context, Cancel> Context::WithTimeout(Duration timeout) const {
  Context child = *this;
  child.scope_ = std::make_shared<scope>(
      std::min(After(timeout), Deadline().value_or(Instant::max())), Done());
  Cancel cancel(child.scope_);
  return {std::move(child), std::move(cancel)};
}

std::optional<Instant> Context::Deadline() const {
  return scope_ ? std::optional(scope_->Deadline()) : std::nullopt;
}

std::stop_token Context::Done() const { return scope_ ? scope_->Done() : std::stop_token(); }

std::optional<Error> Context::Err() const { return scope_ ? scope_->Err() : std::nullopt; }

void Cancel::operator()() const {
  if (scope_) scope_->Cancel();
}

}  // namespace korvane
