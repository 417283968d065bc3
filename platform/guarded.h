#pragma once

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace korvane {

// A pointer to guarded data that holds the lock for as long as it lives.
template <class T, class Lock>
class [[nodiscard]] Locked {
 public:
  Locked(T& value, typename Lock::mutex_type& mutex) : value_(value), lock_(mutex) {}

  T& operator*() const { return value_; }
  T* operator->() const { return &value_; }

 private:
  friend class Condition;

  T& value_;
  Lock lock_;
};

// Data that can be reached only through its lock.
template <class T, class Mutex = std::mutex>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  Locked<T, std::unique_lock<Mutex>> Lock() { return {value_, mutex_}; }
  Locked<const T, std::unique_lock<Mutex>> Lock() const { return {value_, mutex_}; }
  Locked<const T, std::shared_lock<Mutex>> ReadLock() const { return {value_, mutex_}; }

 private:
  mutable Mutex mutex_;
  T value_{};
};

// Guarded by a reader/writer lock.
template <class T>
using RwGuarded = Guarded<T, std::shared_mutex>;

}  // namespace korvane
