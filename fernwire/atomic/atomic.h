#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>

namespace korvane::fernwire::atomic {

// An integer that threads share. It starts at 0, wraps on overflow, and every operation is
// sequentially consistent.
template <std::integral T>
class Integer {
 public:
  T Load() const { return value_; }
  void Store(T value) { value_ = value; }

  // These three give the new value.
  T Add(T delta) { return value_ += delta; }
  T Inc() { return ++value_; }
  T Dec() { return --value_; }

  // Gives the old value.
  T Swap(T value) { return value_.exchange(value); }
  // Says whether the value was `expected` and so has been replaced.
  bool CAS(T expected, T desired) { return value_.compare_exchange_strong(expected, desired); }

 private:
  std::atomic<T> value_ = 0;
};

using Int32 = Integer<int32_t>;
using Int64 = Integer<int64_t>;
using Uint32 = Integer<uint32_t>;
using Uint64 = Integer<uint64_t>;

}  // namespace korvane::fernwire::atomic
