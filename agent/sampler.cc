/*
 * Turns one pass over the machine into a stored sample, and repeats it at a steady pace. Both
 * per-process readers work from the same list of ids, which is a member so that its memory serves
 * the next pass too. Run times each pass and lets sleepAfterPass choose the pause.
 */
#include "agent/sampler.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "lib/proc_reader.h"

namespace korvane {

Sampler::Sampler(ProcFs proc, NLConn nlConn, int64_t maxProcs, ProcessNames& cmdNames,
                 SampleRing& ring)
    : proc_(std::move(proc)),
      nlConn_(std::move(nlConn)),
      maxProcs_(maxProcs),
      cmdNames_(cmdNames),
      ring_(ring) {
  constexpr int64_t mostPidsOnLinux = 1 << 22;
  // With no limit, 0, nothing is reserved and the list grows as it fills. A huge limit reserves
  // 4,194,304 entries at most.
  pids_.reserve(std::min(maxProcs, mostPidsOnLinux));
}

void Sampler::TakeSample() {
  auto sample = std::make_shared<sampleBatch>();
  proc_.GetPidList(pids_, maxProcs_);
  sample->Proc = ProcStatsReader(proc_, pids_, cmdNames_);
  sample->Task = TaskStatsReader(nlConn_, pids_, cmdNames_);
  // A failed read leaves Sys empty, and the pass still counts.
  if (const Result<SystemStats> system = SystemStatsReader(proc_)) sample->Sys = *system;
  // Must come before the write: whoever finds the sample in the ring may look up its names at
  // once.
  cmdNames_.AwaitCmdlines();
  ring_.writeSample(std::move(sample));
}

void Sampler::Run(Duration interval, Duration firstSleep, const std::stop_token& stop) {
  for (Duration sleep = firstSleep; !stop.stop_requested();) {
    std::this_thread::sleep_until(After(sleep));
    const Instant began = Clock::now();
    TakeSample();
    sleep = sleepAfterPass(interval, Clock::now() - began);
  }
}

}  // namespace korvane
