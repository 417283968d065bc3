#pragma once

#include <cstdint>
#include <limits>
#include <memory>

#include "fernwire/atomic/atomic.h"

namespace korvane::fernwire {

// Keeps a connection's send queue open while an operation that has no exchange yet may still put a
// frame into it. Thread-safe.
class pendingMethodsGate {
  struct leave {
    void operator()(atomic::Int64* pendingMethods) const { pendingMethods->Dec(); }
  };

 public:
  using Pass = std::unique_ptr<atomic::Int64, leave>;

  // Null once the gate is shut.
  [[nodiscard]] Pass Enter() {
    return Pass(pendingMethods_.Inc() > 0 ? &pendingMethods_ : nullptr);
  }

  // Succeeds only while nobody holds a pass.
  bool TryShut() { return pendingMethods_.CAS(0, std::numeric_limits<int32_t>::min()); }

 private:
  atomic::Int64 pendingMethods_;
};

}  // namespace korvane::fernwire
