// The readers against the running kernel.

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "lib/netlink.h"
#include "lib/proc_reader.h"
#include "lib/testing/names.h"
#include "testing/testing.h"

namespace korvane {
namespace {

// Renames itself, lowers its priority, writes 7000 bytes in 7 calls, uses 50 ms of CPU, and stops.
class knownChild {
 public:
  knownChild() : pid(fork()) {
    if (pid == 0) {
      prctl(PR_SET_PDEATHSIG, SIGKILL);
      prctl(PR_SET_NAME, "odd) (name");
      setpriority(PRIO_PROCESS, 0, 19);
      const int sink = open("/dev/null", O_WRONLY);
      static constexpr char block[1000] = {};
      for (int i = 0; i < 7; ++i) (void)WriteAll(sink, {block, sizeof block});
      while (clock() < CLOCKS_PER_SEC / 20) continue;
      raise(SIGSTOP);
      _exit(0);
    }
    waitpid(pid, nullptr, WUNTRACED);
  }

  ~knownChild() {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }

  const pid_t pid;
};

TEST(Live, ReadersAgreeWithTheKernelsOwnFiles) {
  REQUIRE_ROOT();
  ProcFs proc;
  NLConn conn = NLInit();
  const SystemStats before = Must(SystemStatsReader(proc));
  const knownChild child;
  // Reading this file waits until the child has left its CPU, after which no figure moves.
  ReadFile(fmt::format("/proc/{}/syscall", child.pid));

  Pidlist pids;
  ProcessNames names(ProcFs(), {.patience = Patience});
  proc.GetPidList(pids, 0);
  const ProcStatsMap processes = ProcStatsReader(proc, pids, names);
  const TaskStatsMap tasks = TaskStatsReader(conn, pids, names);
  names.AwaitCmdlines();
  const ProcStats* process = processes.Find(child.pid);
  const TaskStats* task = tasks.Find(child.pid);
  ASSERT_TRUE(process != nullptr && task != nullptr);

  EXPECT_EQ(process->Comm, "odd name");
  EXPECT_EQ(process->State, "T");
  EXPECT_EQ(process->Ppid, static_cast<uint64_t>(getpid()));
  EXPECT_EQ(process->Nice, 19);
  EXPECT_GE(process->Utime + process->Stime, 3U);
  EXPECT_EQ(process->Vsize, 1024 * ProcFigure(child.pid, "status", "VmSize"));
  EXPECT_THAT(CopyOf(names.Snapshot())[child.pid].Friendly, testing::EndsWith("stats_test"));

  EXPECT_EQ(task->Minflt, process->Minflt);
  EXPECT_EQ(task->Nvcsw, ProcFigure(child.pid, "status", "voluntary_ctxt_switches"));
  EXPECT_EQ(task->Nivcsw, ProcFigure(child.pid, "status", "nonvoluntary_ctxt_switches"));
  // Taskstats rounds its I/O figures down to a multiple of 1024.
  EXPECT_EQ(task->Writechar, ProcFigure(child.pid, "io", "wchar") / 1024 * 1024);
  EXPECT_GE(task->Writechar, 6144U);

  const SystemStats after = Must(SystemStatsReader(proc));
  EXPECT_GT(after.ProcsTotal, before.ProcsTotal);
  EXPECT_GT(after.Usr + after.Nice + after.Sys, before.Usr + before.Nice + before.Sys);
}

}  // namespace
}  // namespace korvane
