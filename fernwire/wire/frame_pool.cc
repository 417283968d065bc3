/*
 * Recycles frames through a locked stack: Acquire pops the frame released last or allocates a new
 * one, and Release pushes the frame back unless 128 are idle already.
 */
#include "fernwire/wire/frame_pool.h"

#include <utility>
#include <vector>

#include "platform/guarded.h"

namespace korvane::fernwire {
namespace {

class syncFramePool final : public FramePool {
  static constexpr size_t mostIdle = 128;  // 8 MiB

  std::unique_ptr<Frame> Acquire() override {
    if (const auto idle = idle_.Lock(); !idle->empty()) {
      std::unique_ptr<Frame> frame = std::move(idle->back());
      idle->pop_back();
      return frame;
    }
    return std::make_unique<Frame>();
  }

  void Release(std::unique_ptr<Frame> frame) override {
    const auto idle = idle_.Lock();
    // A frame beyond the limit is not moved from, so it is freed with the parameter.
    if (idle->size() < mostIdle) idle->push_back(std::move(frame));
  }

  Guarded<std::vector<std::unique_ptr<Frame>>> idle_;
};

}  // namespace

std::shared_ptr<FramePool> NewSyncFramePool() { return std::make_shared<syncFramePool>(); }

const std::shared_ptr<FramePool>& DefaultFramePool() {
  // Never deleted, so frames released during static destruction still have their pool.
  static const auto& pool = *new auto(NewSyncFramePool());
  return pool;
}

}  // namespace korvane::fernwire
