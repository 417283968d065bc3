#include "lib/system_deltas.h"

#include <limits>

namespace korvane {
namespace {

// A counter that fell has started again from zero.
uint64_t growth(uint64_t cur, uint64_t prev) { return cur >= prev ? cur - prev : cur; }

// The kernel's idle and I/O-wait counts can dip without starting again (see proc(5)). Counted from
// zero, a dip of one tick would read as the whole time since boot.
uint64_t growthAllowingDips(uint64_t cur, uint64_t prev) {
  const bool fellByLessThanHalf = cur < prev && prev - cur < cur;
  return fellByLessThanHalf ? 0 : growth(cur, prev);
}

uint64_t scaled(uint64_t difference, double scale) {
  const double rounded = static_cast<double>(difference) * scale + 0.5;
  if (rounded >= 0x1p64) return std::numeric_limits<uint64_t>::max();
  return rounded > 0 ? static_cast<uint64_t>(rounded) : 0;
}

}  // namespace

std::optional<SystemStats> SystemStatsRecord(int64_t interval, const SystemStats& cur,
                                             const SystemStats& prev) {
  const int64_t elapsed = (cur.CaptureTime - prev.CaptureTime) / 1ms;
  if (elapsed <= 0) return std::nullopt;
  const double scale = static_cast<double>(interval) / static_cast<double>(elapsed);

  using S = SystemStats;
  SystemStats delta = cur;
  for (const auto counter : {&S::Usr, &S::Nice, &S::Sys, &S::Irq, &S::Softirq, &S::Steal, &S::Guest,
                             &S::GuestNice, &S::Ctxt, &S::ProcsTotal}) {
    delta.*counter = scaled(growth(cur.*counter, prev.*counter), scale);
  }
  for (const auto counter : {&S::Idle, &S::Iowait}) {
    delta.*counter = scaled(growthAllowingDips(cur.*counter, prev.*counter), scale);
  }
  return delta;
}

SystemStatsHist NewSysStatsHist() {
  const Histogram empty(100'000'000);
  return {empty, empty, empty, empty, empty};
}

void UpdateSysStatsHist(SystemStatsHist& hist, const SystemStats& delta) {
  hist.Usr.RecordValue(static_cast<int64_t>(delta.Usr));
  hist.Nice.RecordValue(static_cast<int64_t>(delta.Nice));
  hist.Sys.RecordValue(static_cast<int64_t>(delta.Sys));
  hist.Idle.RecordValue(static_cast<int64_t>(delta.Idle));
  hist.Iowait.RecordValue(static_cast<int64_t>(delta.Iowait));
}

}  // namespace korvane
