#pragma once

#include <span>
#include <string>

#include "lib/system_stats.h"

namespace korvane {

// Five lines, each with the minimum, maximum, mean and 50th, 90th and 99th percentile of one kind
// of CPU time, in clock ticks per 200 ms. The readings come newest first.
std::string summarize(std::span<const SystemStats> allSamples);

// The shortest form that reads back the same; with an exponent below 1e-04 and from 1e+06 on.
std::string formatMean(double mean);

}  // namespace korvane
