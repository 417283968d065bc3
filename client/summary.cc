/*
 * Turns a run of cumulative CPU readings into five lines of statistics. Each neighbouring pair
 * becomes one delta scaled to a common span, the deltas collect in one histogram per kind of time,
 * and each histogram is printed as a line.
 */
#include "client/summary.h"

#include <array>
#include <charconv>

#include "lib/system_deltas.h"

namespace korvane {
namespace {

// Whatever interval the agent sampled at.
constexpr int64_t spanMilliseconds = 200;

std::string line(std::string_view label, const Histogram& h) {
  return fmt::format("{} {} {} {} {} {} {}\n", label, h.Min(), h.Max(), formatMean(h.Mean()),
                     h.ValueAtPercentile(50), h.ValueAtPercentile(90), h.ValueAtPercentile(99));
}

}  // namespace

std::string formatMean(double mean) {
  // Zero needs its own test, being below 1e-4. So 999999.5 stays plain and 1503232 becomes
  // 1.503232e+06.
  const bool plain = mean == 0 || (mean >= 1e-4 && mean < 1e6);
  std::array<char, 32> text{};
  const auto format = plain ? std::chars_format::fixed : std::chars_format::scientific;
  return {text.data(), std::to_chars(text.begin(), text.end(), mean, format).ptr};
}

std::string summarize(std::span<const SystemStats> allSamples) {
  SystemStatsHist hist = NewSysStatsHist();
  // Starting at 1 leaves no pair for zero or one reading, and the lines then show zeros. A pair
  // without a delta is skipped.
  for (size_t older = 1; older < allSamples.size(); ++older) {
    if (const auto delta =
            SystemStatsRecord(spanMilliseconds, allSamples[older - 1], allSamples[older])) {
      UpdateSysStatsHist(hist, *delta);
    }
  }
  return line("Idle: ", hist.Idle) + line("Usr: ", hist.Usr) + line("Sys: ", hist.Sys) +
         line("Nice: ", hist.Nice) + line("IOWait: ", hist.Iowait);
}

}  // namespace korvane
