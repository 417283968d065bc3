// korvane-bench: Google Benchmark's usual report, then each figure as a ratio to its baseline in
// the same run. It judges nothing: on a busy machine the ratios move too.

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/output.h"

namespace korvane {
namespace {

// Both names must equal the keys that ReportRuns builds, such as "Pass/1000"; a row with an
// unknown name is left out without a word. The goal is only printed, not compared.
struct ratio {
  const char* meaning;
  const char* numerator;
  const char* denominator;
  const char* goal;
};

// Figures are times, and a rate is the inverse of one, so the last row has the baseline on top: 20
// us bare over 10 us per concurrent call gives 2.
constexpr ratio ratios[] = {
    {"CPU of a pass / its bare system calls", "Pass/1000", "BarePass/1000", "at most 1.15"},
    {"CPU of a pass, 1000 / 100 processes", "Pass/1000", "Pass/100", "about 10"},
    {"CPU of a pass, 5000 / 1000 processes", "Pass/5000", "Pass/1000", "about 5"},
    {"encoding a sample / collecting it", "Encode/1", "Pass/1000", "at most 0.1"},
    {"encoding, 100 / 10 samples", "Encode/100", "Encode/10", "about 10"},
    {"decoding, 100 / 10 samples", "Decode/100", "Decode/10", "about 10"},
    {"round trip of 64 B / bare TCP", "EchoSmall", "BareTcpSmall", "at most 2.6"},
    {"round trip of 1 MiB / bare TCP", "EchoLarge", "BareTcpLarge", "at most 1.8"},
    {"call rate of 16 callers / bare TCP", "BareTcpSmall", "EchoConcurrent", "at least 1.3"},
};

// Passes everything on to the usual display and keeps the time per iteration of each run, from
// which Finalize prints the ratios.
class ratioReporter final : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context& context) override { return display_->ReportContext(context); }

  void ReportRuns(const std::vector<Run>& runs) override {
    display_->ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions, the library also reports aggregates such as the mean. Counting those
      // would distort the median.
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      const benchmark::BenchmarkName& name = run.run_name;
      // The name carries "real_time" when a benchmark was registered with UseRealTime; the others
      // are judged by CPU time.
      const double seconds =
          name.time_type == "real_time" ? run.real_accumulated_time : run.cpu_accumulated_time;
      secondsEach_[name.function_name + (name.args.empty() ? "" : "/" + name.args)].push_back(
          seconds / static_cast<double>(run.iterations));
    }
  }

  void Finalize() override {
    display_->Finalize();
    for (const auto& [meaning, numerator, denominator, goal] : ratios) {
      // A filter or a failed benchmark can leave a figure out. This check also keeps median from
      // indexing an empty list.
      if (!secondsEach_.contains(numerator) || !secondsEach_.contains(denominator)) continue;
      PrintErrorLine("{:<40}{:>7.3f}   ({})", meaning, median(numerator) / median(denominator),
                     goal);
    }
  }

 private:
  // Needs at least one time. Of an even number it takes the upper middle one: index 2 of 4.
  double median(const std::string& name) {
    std::vector<double>& times = secondsEach_[name];
    std::ranges::sort(times);
    return times[times.size() / 2];
  }

  BenchmarkReporter* display_ = benchmark::CreateDefaultDisplayReporter();
  std::map<std::string, std::vector<double>> secondsEach_;
};

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
  // Removes the flags that it knows from argv, so whatever is left is unrecognized.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  korvane::ratioReporter reporter;
  // A reporter passed here replaces the default display, which is why ratioReporter creates and
  // drives one itself.
  benchmark::RunSpecifiedBenchmarks(&reporter);
}
