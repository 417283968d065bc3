#pragma once

#include <cstddef>
#include <memory>

#include "platform/condition.h"
#include "platform/result.h"

namespace korvane {

// Bounds the memory of the answers that are being built or sent. One answer can be a quarter of the
// ring's size, and stays until its caller has read it; hundreds at once would be the machine's end.
// Thread-safe; it must outlive its leases.
class AnswerBudget {
 public:
  // Gives its bytes back when dropped.
  using Lease = std::shared_ptr<void>;

  // Answers of up to `small` bytes are not counted, so that large ones cannot keep them waiting.
  AnswerBudget(size_t total, size_t small) : total_(total), small_(small) {}

  // Waits for room until the context ends. An answer larger than the total goes when it is alone.
  Result<Lease> Reserve(const Context& ctx, size_t bytes);

 private:
  const size_t total_;
  const size_t small_;
  Guarded<size_t> used_;
  Condition freed_;
};

}  // namespace korvane
