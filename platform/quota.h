#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>

namespace korvane {

// A limit on how many of something may exist at once. Thread-safe; copies share one count.
class Quota {
  using counter = std::atomic<size_t>;

  struct giveBack {
    std::shared_ptr<counter> keepAlive;
    void operator()(counter* used) const { --*used; }
  };

 public:
  // One unit of the quota, given back when dropped. It may outlive the quota.
  using Permit = std::unique_ptr<counter, giveBack>;

  // A limit of zero is no limit.
  explicit Quota(size_t limit = 0) : limit_(limit) {}

  std::optional<Permit> TryTake() const {
    if (limit_ == 0) return Permit();
    size_t used = *used_;
    do {
      if (used >= limit_) return std::nullopt;
    } while (!used_->compare_exchange_weak(used, used + 1));
    return Permit(used_.get(), giveBack{used_});
  }

 private:
  size_t limit_;
  std::shared_ptr<counter> used_ = std::make_shared<counter>(0);
};

}  // namespace korvane
