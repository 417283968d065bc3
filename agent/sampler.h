#pragma once

#include <cstdint>
#include <stop_token>

#include "agent/memdb.h"
#include "lib/netlink.h"
#include "lib/process_names.h"
#include "platform/clock.h"

namespace korvane {

// What a pass that overran its interval adds to the pause after it.
inline constexpr Duration overrunPause = 100ms;

// Keeps the starts of passes one interval apart, but lets a machine that cannot keep up rest.
constexpr Duration sleepAfterPass(Duration interval, Duration elapsed) {
  return elapsed < interval ? interval - elapsed : interval + overrunPause;
}

// Reads the machine into the ring. For one thread.
class Sampler {
 public:
  // The ring and the names must outlive it. Requires maxProcs >= 0, where 0 is no limit.
  Sampler(ProcFs proc, NLConn nlConn, int64_t maxProcs, ProcessNames& cmdNames, SampleRing& ring);

  void TakeSample();

  // Sleeps and samples in turn, paced by the steady clock.
  void Run(Duration interval, Duration firstSleep, const std::stop_token& stop = {});

 private:
  ProcFs proc_;
  NLConn nlConn_;
  const int64_t maxProcs_;
  Pidlist pids_;
  ProcessNames& cmdNames_;
  SampleRing& ring_;
};

}  // namespace korvane
