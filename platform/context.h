#pragma once

#include <memory>
#include <optional>
#include <stop_token>
#include <utility>

#include "platform/clock.h"
#include "platform/error.h"

namespace korvane {

inline constexpr Sentinel ErrDeadlineExceeded{"context deadline exceeded"};
inline constexpr Sentinel ErrCancelled{"context canceled"};

// Names a value of type T in a context. Keys are told apart by their address.
template <class T>
struct ContextKey {};

class Cancel;

// The circumstances of a piece of work: when to give up, and values that travel with it. Cheap to
// copy and safe to share between threads. The default context never ends and holds nothing.
//
// A deadline costs no thread, and no timer until someone asks for Done: whoever else asks or waits
// compares it with the clock.
class Context {
 public:
  // A child that ends after `timeout`, when this context does, or when it is cancelled.
  [[nodiscard]] std::pair<Context, Cancel> WithTimeout(Duration timeout) const;

  template <class T>
  [[nodiscard]] Context WithValue(const ContextKey<T>& key, std::shared_ptr<T> value) const {
    Context child = *this;
    child.values_ = std::make_shared<const binding>(binding{&key, std::move(value), values_});
    return child;
  }

  // The nearest value under `key`, or null. It lives as long as this context.
  template <class T>
  T* Value(const ContextKey<T>& key) const {
    for (const binding* b = values_.get(); b != nullptr; b = b->outer.get()) {
      if (b->key == &key) return static_cast<T*>(b->value.get());
    }
    return nullptr;
  }

  std::optional<Instant> Deadline() const;

  // Raised when the context ends. At the deadline its call-backs run on the timer thread, so they
  // must not block; should that thread fail to start, the context is cancelled.
  std::stop_token Done() const;
  // Done for a wait that minds the deadline itself, as an Until does: only cancellation is sure to
  // raise it.
  std::stop_token Cancelled() const;

  // None until the context ends; from then on always the same of ErrDeadlineExceeded and
  // ErrCancelled.
  std::optional<Error> Err() const;

 private:
  friend class Cancel;
  class scope;

  struct binding {
    const void* key;
    std::shared_ptr<void> value;
    std::shared_ptr<const binding> outer;
  };

  std::shared_ptr<scope> scope_;
  std::shared_ptr<const binding> values_;
};

// Cancels a context when called, which any thread may do any number of times, or when dropped.
class Cancel {
 public:
  Cancel() = default;
  Cancel(Cancel&&) = default;
  Cancel& operator=(Cancel other) noexcept {
    std::swap(scope_, other.scope_);
    return *this;
  }
  ~Cancel() { (*this)(); }

  void operator()() const;
  // Whether it has a context to cancel.
  explicit operator bool() const { return scope_ != nullptr; }

 private:
  friend class Context;

  explicit Cancel(std::shared_ptr<Context::scope> scope) : scope_(std::move(scope)) {}

  std::shared_ptr<Context::scope> scope_;
};

}  // namespace korvane
