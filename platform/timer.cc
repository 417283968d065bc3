#include "platform/timer.h"

#include <map>

#include "platform/condition.h"
#include "platform/guarded.h"

namespace korvane {

class Timer::service {
 public:
  static service& Instance() {
    static auto& instance = *new service;
    return instance;
  }

  Result<ticket> Add(Instant due, Task callback) {
    const auto s = state_.Lock();
    if (!s->running) {
      TRY(StartThread("timer", [this] { run(); }));
      s->running = true;
    }
    const ticket issued{due, ++s->serial};
    s->pending.emplace(issued, std::move(callback));
    // Most timers are withdrawn long before they are due. The thread is left to wake at the time
    // it has planned, so a stream of calls with like timeouts does not wake it at all.
    if (due < s->wakeAt) {
      s->wakeAt = due;
      replanned_.NotifyOne();
    }
    return issued;
  }

  void Withdraw(const ticket& issued) {
    const auto destroyedOutsideTheLock = state_.Lock()->pending.extract(issued);
  }

 private:
  struct state {
    std::map<ticket, Task> pending;
    uint64_t serial = 0;
    Instant wakeAt = Instant::min();
    bool running = false;
  };

  [[noreturn]] void run() {
    for (;;) {
      while (Task callback = takeDue()) callback();
      const Instant planned = state_.Lock()->wakeAt;
      replanned_.Await(state_, planned, [planned](state& s) { return s.wakeAt != planned; });
    }
  }

  // With nothing due, plans the next wake-up instead.
  Task takeDue() {
    const auto s = state_.Lock();
    const Instant now = Clock::now();
    const Instant next = s->pending.empty() ? Instant::max() : s->pending.begin()->first.first;
    if (next <= now) return std::move(s->pending.extract(s->pending.begin()).mapped());
    if (s->wakeAt <= now) s->wakeAt = next;
    return nullptr;
  }

  Guarded<state> state_;
  Condition replanned_;
};

Result<Timer> Timer::At(Instant due, Task callback) {
  return Timer(TRY(service::Instance().Add(due, std::move(callback))));
}

Timer::~Timer() {
  if (ticket_) service::Instance().Withdraw(*ticket_);
}

}  // namespace korvane
