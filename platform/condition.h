#pragma once

#include <concepts>
#include <condition_variable>
#include <optional>
#include <stop_token>
#include <utility>

#include "platform/clock.h"
#include "platform/context.h"
#include "platform/guarded.h"

namespace korvane {

// When a wait gives up. By default, never.
struct Until {
  Until() = default;
  Until(Instant deadline) : deadline(deadline) {}
  // When the context ends or the alarm is raised.
  Until(const Context& ctx, std::stop_token alarm = {})
      : deadline(ctx.Deadline()), cancelled(ctx.Cancelled()), alarm(std::move(alarm)) {}

  bool Reached() const {
    return cancelled.stop_requested() || alarm.stop_requested() ||
           (deadline && Clock::now() >= *deadline);
  }

  std::optional<Instant> deadline;
  std::stop_token cancelled;
  std::stop_token alarm;
};

// Waits for guarded data to change. Every wait for "this, or the context, or an alarm" is built on
// it. Whoever changes the data notifies afterwards, with or without the lock.
class Condition {
 public:
  // Runs `attempt` under the lock, now and after every notification, until it succeeds or `until`
  // is reached; says whether it succeeded. A last attempt always precedes giving up.
  template <class T, std::predicate<T&> Attempt>
  bool Await(Guarded<T>& guarded, const Until& until, Attempt attempt) {
    if (attempt(*guarded.Lock())) return true;

    // Taking the lock keeps the wake-up from falling between the check and the sleep. So the
    // call-backs must come and go while the lock is free.
    const auto wake = [&] {
      const auto held = guarded.Lock();
      changed_.notify_all();
    };
    const std::stop_callback onCancel(until.cancelled, wake);
    const std::stop_callback onAlarm(until.alarm, wake);

    auto data = guarded.Lock();
    while (!attempt(*data)) {
      if (until.Reached()) return false;
      if (until.deadline) {
        changed_.wait_until(data.lock_, *until.deadline);
      } else {
        changed_.wait(data.lock_);
      }
    }
    return true;
  }

  void NotifyOne() { changed_.notify_one(); }
  void NotifyAll() { changed_.notify_all(); }

 private:
  std::condition_variable changed_;
};

}  // namespace korvane
