/*
 * Implements contexts that end by deadline or by cancellation. Each WithTimeout makes a scope,
 * which listens to its parent's stop token and settles its outcome once. Expiry is noticed by
 * looking at the clock when someone asks; only Done starts a timer, whose firing calls Cancel just
 * as the parent's signal does.
 */
#include "platform/context.h"

#include <algorithm>
#include <atomic>

#include "platform/guarded.h"
#include "platform/timer.h"

namespace korvane {
namespace {

std::stop_token raisedToken() {
  std::stop_source source;
  source.request_stop();
  return source.get_token();
}

}  // namespace

// The part of a context that can end.
class Context::scope : public std::enable_shared_from_this<scope> {
 public:
  scope(Instant deadline, std::stop_token parent)
      : deadline_(deadline), followParent_(std::move(parent), canceller{this}) {}

  Instant Deadline() const { return deadline_; }
  std::stop_token Cancelled() const { return source_.get_token(); }

  std::stop_token Done() {
    // The timer may not have fired yet, and raising the signal here would run everyone's call-backs
    // under whatever locks the asker holds.
    if (Err()) return raisedToken();
    if (!watchDeadline()) Cancel();
    return Cancelled();
  }

  // Looks at the clock first, so an expired context says so even with no timer running.
  std::optional<Error> Err() {
    noticeDeadline();
    if (outcome_ == outcome::running) return std::nullopt;
    return outcome_ == outcome::expired ? Error(ErrDeadlineExceeded) : Error(ErrCancelled);
  }

  // The clock comes first so that a cancel arriving after the deadline counts as expiry. The
  // outcome is settled before the signal goes up, so that call-backs already find the reason in
  // Err.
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

  Result<> watchDeadline() {
    const auto timer = timer_.Lock();
    if (*timer) return {};
    // The scope owns its timer; with a strong pointer here, the timer would keep the scope alive
    // in turn.
    const auto expire = [weak = weak_from_this()] {
      if (const auto self = weak.lock()) self->Cancel();
    };
    timer->emplace(TRY(Timer::At(deadline_, expire)));
    return {};
  }

  void noticeDeadline() {
    if (outcome_ == outcome::running && Clock::now() >= deadline_) settle(outcome::expired);
  }

  void settle(outcome first) {
    // The exchange succeeds only from running, so the first reason stays.
    outcome expected = outcome::running;
    outcome_.compare_exchange_strong(expected, first);
  }

  const Instant deadline_;
  std::atomic<outcome> outcome_ = outcome::running;
  std::stop_source source_;
  Guarded<std::optional<Timer>> timer_;
  std::stop_callback<canceller> followParent_;  // last: it may fire during construction
};

std::pair<Context, Cancel> Context::WithTimeout(Duration timeout) const {
  Context child = *this;
  // The child's deadline is never later than the parent's, so it notices expiry by itself. The
  // parent's Cancelled is therefore enough, where Done would start a timer for the parent.
  child.scope_ = std::make_shared<scope>(
      std::min(After(timeout), Deadline().value_or(Instant::max())), Cancelled());
  Cancel cancel(child.scope_);
  return {std::move(child), std::move(cancel)};
}

std::optional<Instant> Context::Deadline() const {
  return scope_ ? std::optional(scope_->Deadline()) : std::nullopt;
}

std::stop_token Context::Done() const { return scope_ ? scope_->Done() : std::stop_token(); }

std::stop_token Context::Cancelled() const {
  return scope_ ? scope_->Cancelled() : std::stop_token();
}

std::optional<Error> Context::Err() const { return scope_ ? scope_->Err() : std::nullopt; }

void Cancel::operator()() const {
  if (scope_) scope_->Cancel();
}

}  // namespace korvane
