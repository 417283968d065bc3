#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <utility>

#include "platform/condition.h"
#include "platform/guarded.h"

namespace korvane {

// A bounded queue between threads. It must outlive every call on it, even one whose item has
// already been taken.
template <class T>
class Queue {
 public:
  explicit Queue(size_t capacity) : capacity_(capacity) {}

  // Waits for room. False, and the item is dropped, when the wait gave up or the queue is closed.
  [[nodiscard]] bool Push(T item, const Until& until = {}) {
    bool pushed = false;
    notFull_.Await(state_, until, [&](state& s) {
      pushed = !s.closed && s.items.size() < capacity_;
      if (pushed) s.items.push_back(std::move(item));
      return pushed || s.closed;
    });
    if (pushed) notEmpty_.NotifyOne();
    return pushed;
  }

  // Waits for an item. None when the wait gave up, or the queue is closed and drained.
  std::optional<T> Pop(const Until& until = {}) {
    std::optional<T> item;
    notEmpty_.Await(state_, until, [&](state& s) {
      if (s.items.empty()) return s.closed;
      item.emplace(std::move(s.items.front()));
      s.items.pop_front();
      return true;
    });
    if (item) notFull_.NotifyOne();
    return item;
  }

  // Refuses further items. Those already queued can still be taken.
  void Close() {
    state_.Lock()->closed = true;
    notEmpty_.NotifyAll();
    notFull_.NotifyAll();
  }

 private:
  struct state {
    std::deque<T> items;
    bool closed = false;
  };

  const size_t capacity_;
  Guarded<state> state_;
  Condition notEmpty_;
  Condition notFull_;
};

}  // namespace korvane
