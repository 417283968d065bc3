#pragma once

#include "program/profiles.h"

namespace korvane {

// Starts the profiles that were asked for, and the thread that ends the process on SIGINT: it
// finishes them and exits with status 0. Call before any other thread starts. A failure is fatal.
void StartProfilesAndInterruptWatcher(const ProfilePaths& profiles, char** argv);

}  // namespace korvane
