#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace korvane::fernwire {

using Tags = std::map<std::string, std::string>;

// Receives the metrics of calls, from many threads at once.
class StatsReporter {
 public:
  virtual ~StatsReporter() = default;

  virtual void IncCounter(std::string_view name, const Tags& tags, int64_t value) = 0;
  virtual void RecordTimer(std::string_view name, const Tags& tags, Duration duration) = 0;
  virtual void UpdateGauge(std::string_view name, const Tags& tags, int64_t value) = 0;
};

const std::shared_ptr<StatsReporter>& NullStatsReporter();

// Logs each report to standard error.
const std::shared_ptr<StatsReporter>& SimpleStatsReporter();

}  // namespace korvane::fernwire
