/*
 * Supplies two ready-made receivers of metrics: one drops everything, the other formats each
 * report as a line and logs it at once. Neither keeps any state, so one shared instance of each
 * serves all threads.
 */
#include "fernwire/report/stats_reporter.h"

#include <vector>

#include "platform/output.h"

namespace korvane::fernwire {
namespace {

class nullStatsReporter final : public StatsReporter {
  void IncCounter(std::string_view, const Tags&, int64_t) override {}
  void RecordTimer(std::string_view, const Tags&, Duration) override {}
  void UpdateGauge(std::string_view, const Tags&, int64_t) override {}
};

// Tags come from an ordered map, so equal sets print alike whatever order they were added in: a=1
// and b=2 give "map[a:1 b:2]", and no tags give "map[]".
std::string describe(const Tags& tags) {
  std::vector<std::string> pairs;
  for (const auto& [key, value] : tags) pairs.push_back(fmt::format("{}:{}", key, value));
  return fmt::format("map[{}]", fmt::join(pairs, " "));
}

class simpleStatsReporter final : public StatsReporter {
  void IncCounter(std::string_view name, const Tags& tags, int64_t value) override {
    Log("Stats: IncCounter({}, {}) +{}", name, describe(tags), value);
  }

  void RecordTimer(std::string_view name, const Tags& tags, Duration duration) override {
    Log("Stats: RecordTimer({}, {}) = {}", name, describe(tags), FormatDuration(duration));
  }

  void UpdateGauge(std::string_view name, const Tags& tags, int64_t value) override {
    Log("Stats: UpdateGauge({}, {}) = {}", name, describe(tags), value);
  }
};

}  // namespace

const std::shared_ptr<StatsReporter>& NullStatsReporter() {
  // Made on first use, which the language guards against racing threads, and never destroyed, so
  // the returned reference stays valid during process exit.
  static const auto& reporter =
      *new std::shared_ptr<StatsReporter>(std::make_shared<nullStatsReporter>());
  return reporter;
}

const std::shared_ptr<StatsReporter>& SimpleStatsReporter() {
  static const auto& reporter =
      *new std::shared_ptr<StatsReporter>(std::make_shared<simpleStatsReporter>());
  return reporter;
}

}  // namespace korvane::fernwire
