#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "lib/proc_stats.h"
#include "lib/system_stats.h"
#include "lib/task_stats.h"
#include "platform/guarded.h"

namespace korvane {

// The results of one pass.
struct sampleBatch {
  ProcStatsMap Proc;
  TaskStatsMap Task;
  std::optional<SystemStats> Sys;  // absent when it could not be read
};

// A stored sample never changes, so the ring and its readers share it.
using SamplePtr = std::shared_ptr<const sampleBatch>;

// The most recent samples. Thread-safe.
class SampleRing {
 public:
  // Requires dbSize > 0.
  explicit SampleRing(uint32_t dbSize);

  // Over the oldest, once the ring is full.
  void writeSample(SamplePtr sample);
  // Up to `count` of them, the newest first.
  std::vector<SamplePtr> readSamples(uint32_t count) const;
  uint32_t dbCount() const;

 private:
  struct ring {
    std::vector<SamplePtr> dbData;
    uint32_t dbEntries = 0;
    size_t writePos = 0;
  };

  // The ring's lock lets new readers pass a waiting writer, so readers that overlap could keep the
  // sampler out for good. They queue here, and it waits for one at most.
  mutable std::mutex oneReader_;
  RwGuarded<ring> ring_;
};

// Makes the ring, or ends the process with one line that says why not.
std::unique_ptr<SampleRing> dbInit(uint32_t newSize);

}  // namespace korvane
