#include "program/interrupt.h"

#include <csignal>

#include "platform/output.h"
#include "platform/task.h"

namespace korvane {
namespace {

// It takes no lock that another thread could hold for long, so nothing can delay the end.
[[noreturn]] void onInterrupt(const sigset_t& interrupt, const ProfilePaths& profiles) {
  for (int signal = 0; sigwait(&interrupt, &signal) != 0;) continue;
  ClaimExit();
  if (!profiles.memprofile.empty()) OrFatal(WriteHeapProfile(profiles.memprofile));
  Exit(0);
}

}  // namespace

void StartProfilesAndInterruptWatcher(const ProfilePaths& profiles, char** argv) {
  // Every later thread inherits the mask, which leaves the signal to the watcher alone.
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  pthread_sigmask(SIG_BLOCK, &interrupt, nullptr);

  OrFatal(StartProfiles(profiles, argv));
  OrFatal(StartThread("interrupt", [interrupt, profiles] { onInterrupt(interrupt, profiles); }));
}

}  // namespace korvane
