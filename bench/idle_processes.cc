/*
 * Fills the machine up to a number of processes, counting once those that already run, and starts
 * none if there are enough. All children read from one pipe, whose write end the object keeps;
 * closing it ends them.
 */
#include "bench/idle_processes.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>

#include "lib/proc_fs.h"
#include "platform/output.h"

namespace korvane {

// Each child is a `cat` that waits on our pipe, so none outlives us, however we end.
IdleProcesses::IdleProcesses(size_t total) {
  std::array<int, 2> ends{};
  // Close-on-exec keeps the write end out of the children. One that inherited it would hold the
  // pipe open for all.
  if (pipe2(ends.data(), O_CLOEXEC) != 0) Fatal("{}", LastOsError("pipe"));
  const Fd input(ends[0]);
  lifeline_ = Fd(ends[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input.Get(), STDIN_FILENO);
  std::string program = "cat";
  const std::array<char*, 2> argv = {program.data(), nullptr};

  Pidlist existing;
  ProcFs().GetPidList(existing, 0);
  while (existing.size() + children_.size() < total) {
    // posix_spawnp returns its error instead of setting errno, where LastOsError looks.
    errno =
        posix_spawnp(&children_.emplace_back(), argv[0], &actions, nullptr, argv.data(), nullptr);
    if (errno != 0) Fatal("{}", LastOsError("start cat"));
  }
  posix_spawn_file_actions_destroy(&actions);
}

IdleProcesses::~IdleProcesses() {
  // Must come before the waiting: each `cat` exits only at the end of its input.
  lifeline_ = Fd();
  for (const pid_t child : children_) waitpid(child, nullptr, 0);
}

}  // namespace korvane
