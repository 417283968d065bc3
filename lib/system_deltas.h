#pragma once

// From readings of the machine-wide counters to the distribution of their growth.

#include <cstdint>
#include <optional>

#include "lib/histogram.h"
#include "lib/system_stats.h"

namespace korvane {

// How much each counter grew from `prev` to `cur`, scaled to a span of `interval` milliseconds. The
// gauges and the capture time are cur's. None unless `cur` is at least a millisecond later.
std::optional<SystemStats> SystemStatsRecord(int64_t interval, const SystemStats& cur,
                                             const SystemStats& prev);

struct SystemStatsHist {
  Histogram Usr, Nice, Sys, Idle, Iowait;
};

SystemStatsHist NewSysStatsHist();

// A figure too large for its histogram is left out.
void UpdateSysStatsHist(SystemStatsHist& hist, const SystemStats& delta);

}  // namespace korvane
