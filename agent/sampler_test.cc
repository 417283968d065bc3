/*
 * Tests the pause after a pass, the wait for command lines, and sampling under a wall clock that
 * jumps back. The passes read a temporary directory laid out like /proc, which holds this process
 * alone. To move the clock, the program defines clock_gettime itself, and two atomics steer it,
 * since the sampler's thread reads the time as well.
 */
#include "agent/sampler.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "lib/testing/names.h"
#include "testing/testing.h"

namespace {
std::atomic<bool> wallClockRunsBackwards = false;
std::atomic<time_t> setBackBy = 0;
}  // namespace

// Takes the C library's place in this program, to set the wall clock back an hour at every reading.
extern "C" int clock_gettime(clockid_t clock_id, timespec* tp) noexcept {
  // Asks the kernel directly, because a call by name would come back to this function.
  const long result = syscall(SYS_clock_gettime, clock_id, tp);
  // The addition yields the new total, so readings are 3600, 7200, 10800 seconds behind. Other
  // clocks stay true, and with them the steady one that paces Run.
  if (clock_id == CLOCK_REALTIME && wallClockRunsBackwards) tp->tv_sec -= setBackBy += 3600;
  return static_cast<int>(result);
}

namespace korvane {
namespace {

TEST(Sampler, RestsLongerAfterAnOverrun) {
  EXPECT_EQ(sleepAfterPass(200ms, 50ms), 150ms);
  // A pass of exactly one interval counts as an overrun: 200 + 100 = 300. A far longer one earns
  // no more rest.
  EXPECT_EQ(sleepAfterPass(200ms, 200ms), 300ms);
  EXPECT_EQ(sleepAfterPass(200ms, 5s), 300ms);
}

TEST(Sampler, APassWaitsForTheNamesOfItsProcesses) {
  REQUIRE_ROOT();
  const TempDir root;
  std::string slowToParse;
  // The length is given because the literal alone would end at its NUL. The result is 100,000
  // arguments of one letter.
  for (int i = 0; i < 100'000; ++i) slowToParse += std::string("a\0", 2);
  root.Write(fmt::format("{}/cmdline", getpid()), slowToParse);
  root.Write(fmt::format("{}/stat", getpid()), ReadFile("/proc/self/stat"));
  ProcessNames names(ProcFs(root.Path()), {.patience = Patience});
  SampleRing ring(1);

  Sampler(ProcFs(root.Path()), NLInit(), 0, names, ring).TakeSample();
  EXPECT_EQ(CopyOf(names.Snapshot()).at(getpid()).Friendly, "a");
}

TEST(Sampler, GoesOnWhenTheClockIsSetBackOrTheMachineCannotBeRead) {
  REQUIRE_ROOT();
  const TempDir root;  // this process, and no machine-wide file
  // The link supplies this process's real files, while the root has no machine-wide ones, so Sys
  // must stay empty.
  std::filesystem::create_directory_symlink("/proc/self", root.Path() / std::to_string(getpid()));
  ProcessNames names;
  SampleRing ring(3);
  Sampler sampler(ProcFs(root.Path()), NLInit(), 0, names, ring);

  wallClockRunsBackwards = true;
  {
    // A negative first sleep starts the first pass at once. Leaving the block stops and joins the
    // thread, before the clock is put right.
    const std::jthread loop([&](const std::stop_token& stop) { sampler.Run(10ms, -1s, stop); });
    ASSERT_TRUE(Eventually([&] { return ring.dbCount() == 3; }));
  }
  wallClockRunsBackwards = false;

  const std::vector<SamplePtr> samples = ring.readSamples(2);
  const auto captured = [](const SamplePtr& sample) {
    return sample->Proc.Find(getpid())->CaptureTime;
  };
  // The newer sample bears the earlier time, by at least an hour less the real time between them.
  // The bound allows ten minutes for that.
  EXPECT_LT(captured(samples[0]) - captured(samples[1]), -50min);
  EXPECT_NE(samples[0]->Task.Find(getpid()), nullptr);
  EXPECT_EQ(samples[0]->Sys, std::nullopt);
}

}  // namespace
}  // namespace korvane
