#pragma once

// Stand-ins for what a program gives the library, which keep what they are told. All thread-safe.

#include <atomic>
#include <string>
#include <vector>

#include "fernwire/report/logger.h"
#include "fernwire/report/stats_reporter.h"
#include "fernwire/report/trace_reporter.h"
#include "fernwire/wire/frame_pool.h"
#include "platform/guarded.h"

namespace korvane::fernwire {

// Frees every frame, so that a sanitizer sees any later use, and hands them out dirty.
class CountingPool final : public FramePool {
 public:
  std::atomic<int> outstanding = 0;

 private:
  std::unique_ptr<Frame> Acquire() override {
    ++outstanding;
    auto frame = std::make_unique<Frame>();
    frame->Header = {.size = 999, .reserved1 = 0xee, .ID = 999};
    return frame;
  }

  void Release(std::unique_ptr<Frame>) override { --outstanding; }
};

// Keeps each line as its message followed by " key=value" for every field.
class LogCapture final : public LogSink {
 public:
  bool Enabled(LogLevel) const override { return true; }

  void Write(LogLevel, std::string_view message, const LogFields& fields) override {
    std::string line(message);
    for (const LogField& field : fields) line += fmt::format(" {}={}", field.Key, field.Value());
    lines_.Lock()->push_back(line);
  }

  // The lines that hold `text`.
  std::vector<std::string> With(std::string_view text) const {
    std::vector<std::string> found = *lines_.Lock();
    std::erase_if(found, [text](const std::string& line) { return !line.contains(text); });
    return found;
  }

  bool Has(std::string_view text) const { return !With(text).empty(); }

 private:
  Guarded<std::vector<std::string>> lines_;
};

// Keeps each report as in "name key=value", without the tags that all of a channel's share.
class StatsCapture final : public StatsReporter {
 public:
  void IncCounter(std::string_view name, const Tags& tags, int64_t) override { keep(name, tags); }
  void UpdateGauge(std::string_view name, const Tags& tags, int64_t) override { keep(name, tags); }
  void RecordTimer(std::string_view name, const Tags& tags, Duration duration) override {
    keep(fmt::format("{} {}", name, FormatDuration(duration)), tags);
  }

  Guarded<std::vector<std::string>> reports;

 private:
  void keep(std::string_view name, Tags tags) {
    std::string line(name);
    if (tags.erase("app") + tags.erase("host") + tags.erase("service") != 3) {
      line += " lacks common tags";
    }
    for (const auto& [key, value] : tags) line += fmt::format(" {}={}", key, value);
    reports.Lock()->push_back(line);
  }
};

class TraceCapture final : public TraceReporter {
 public:
  void Report(const TraceData& data) override { traces.Lock()->push_back(data); }

  Guarded<std::vector<TraceData>> traces;
};

}  // namespace korvane::fernwire
