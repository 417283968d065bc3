#pragma once

#include <cstddef>
#include <memory>
#include <variant>

#include "platform/queue.h"

namespace korvane {

// Lets only so many threads at once do a piece of work, so that a crowd of them cannot take the
// processors from the rest of the program. Thread-safe; it must outlive its turns.
class Turnstile {
  struct leave {
    void operator()(Turnstile* turnstile) const { turnstile->inside_.Pop(); }
  };

 public:
  // Ends when dropped.
  using Turn = std::unique_ptr<Turnstile, leave>;

  explicit Turnstile(size_t atOnce) : inside_(atOnce) {}

  // Waits for a turn. Null once the context has ended, even with one free.
  [[nodiscard]] Turn Enter(const Context& ctx) {
    Turn turn(inside_.Push({}, ctx) ? this : nullptr);
    return ctx.Err() ? nullptr : std::move(turn);
  }

 private:
  Queue<std::monostate> inside_;
};

}  // namespace korvane
