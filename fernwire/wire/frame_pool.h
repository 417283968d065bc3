#pragma once

#include <memory>

#include "fernwire/wire/frame.h"

namespace korvane::fernwire {

// Where frames come from. Thread-safe. A pool must outlive the frames that it has handed out.
class FramePool {
  struct releaser {
    FramePool* pool;
    void operator()(Frame* frame) const { pool->Release(std::unique_ptr<Frame>(frame)); }
  };

 public:
  // Goes back to its pool when dropped, and so exactly once.
  using Handle = std::unique_ptr<Frame, releaser>;

  virtual ~FramePool() = default;

  Handle Get() { return Handle(Acquire().release(), releaser{this}); }

 protected:
  virtual std::unique_ptr<Frame> Acquire() = 0;
  virtual void Release(std::unique_ptr<Frame> frame) = 0;
};

using FramePtr = FramePool::Handle;

// Keeps a bounded number of idle frames for reuse, uncleared.
std::shared_ptr<FramePool> NewSyncFramePool();

const std::shared_ptr<FramePool>& DefaultFramePool();

}  // namespace korvane::fernwire
