// korvane-agent: samples every process and the machine into a ring, and serves the samples.

#include <unistd.h>

#include <thread>

#include "agent/sampler.h"
#include "agent/service.h"
#include "platform/output.h"
#include "platform/process.h"
#include "platform/task.h"
#include "program/allocator.h"
#include "program/interrupt.h"

namespace korvane {
namespace {

// The values here hold for flags that are not given. They are signed and wide, so that
// readSettings can see a negative or huge value and refuse it.
struct settings {
  int64_t interval = 200;
  int64_t dbsize = 3000;
  int64_t maxprocs = 2000;
  ProfilePaths profiles;
};

[[noreturn]] void refuse(std::string_view reason) {
  PrintLine("{}", reason);
  Exit(1);
}

settings readSettings(int argc, char** argv) {
  settings s;
  FlagSet flags;
  flags.Declare("i", &s.interval, "interval (ms) between measurements");
  flags.Declare("dbsize", &s.dbsize, "samples to keep in memory");
  flags.Declare("maxprocs", &s.maxprocs, "max size of process table");
  s.profiles.Declare(flags);
  flags.ParseOrExit(argc, argv);

  if (s.interval < 10) refuse("The minimum sampling interval is 10ms");
  // A pause can be as long as the interval plus overrunPause, so the bound leaves room for that
  // sum. It also keeps the multiplication by 1ms in run from overflowing.
  if (s.interval > (Duration::max() - overrunPause) / 1ms) {
    Fatal("sampling interval is too large: {} ms", s.interval);
  }
  // 0 passes, and means no limit to the sampler.
  if (s.maxprocs < 0) Fatal("maxprocs must not be negative, but is {}", s.maxprocs);
  // The left side is signed and the right unsigned; cmp_greater compares their values without
  // converting either.
  if (std::cmp_greater(s.maxprocs, PhysicalMemory() / sizeof(Pidlist::value_type))) {
    Fatal("maxprocs is too large: {} process ids cannot fit in this machine's memory", s.maxprocs);
  }
  return s;
}

[[noreturn]] void printStats(const SampleRing& ring) {
  for (;; std::this_thread::sleep_for(1s)) {
    PrintLine("db entries: {}", ring.dbCount());
    ReleaseFreeMemory();
  }
}

void run(int argc, char** argv) {
  if (geteuid() != 0) {
    // Checked before the flags are parsed, so without root this is the answer to any command line.
    refuse("This program uses the netlink taskstats inteface, so it must be run as root.");
  }
  const settings s = readSettings(argc, argv);
  StartProfilesAndInterruptWatcher(s.profiles, argv);

  // This function never returns, so the other threads may use what it holds.
  const std::unique_ptr<SampleRing> ring = dbInit(static_cast<uint32_t>(s.dbsize));
  ProcessNames cmdNames;
  Sampler sampler(ProcFs(), NLInit(), s.maxprocs, cmdNames, *ring);

  const Instant began = Clock::now();
  // The first sample is stored before the service starts, so the earliest caller already finds one
  // in the ring.
  sampler.TakeSample();
  OrFatal(StartThread("service", [&] { runServer(*ring, cmdNames); }));
  OrFatal(StartThread("print-stats", [&] { printStats(*ring); }));

  const Duration interval = s.interval * 1ms;
  // The time since the first pass began is taken off its pause: 200 ms less 50 ms leaves 150 ms.
  // If more than the interval has gone, the pause is negative and the next pass starts at once.
  sampler.Run(interval, interval - (Clock::now() - began));
}

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) { korvane::run(argc, argv); }
