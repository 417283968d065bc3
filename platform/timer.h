#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "platform/clock.h"
#include "platform/result.h"
#include "platform/task.h"

namespace korvane {

// A call-back that is due at some instant, withdrawn when the Timer is dropped.
//
// One thread serves all timers, so a call-back must not block. Withdrawing does not wait for a
// call-back that has already begun: it must own, or hold weakly, whatever it uses.
class Timer {
 public:
  // Fails when the timer thread is not yet running and cannot start.
  static Result<Timer> At(Instant due, Task callback);

  Timer(Timer&& other) noexcept : ticket_(std::exchange(other.ticket_, std::nullopt)) {}
  Timer& operator=(Timer&&) = delete;
  ~Timer();

 private:
  class service;
  using ticket = std::pair<Instant, uint64_t>;

  explicit Timer(ticket issued) : ticket_(issued) {}

  std::optional<ticket> ticket_;
};

}  // namespace korvane
