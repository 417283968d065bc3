#pragma once

// The CPU and heap profiles that either program writes of itself on request, for google-pprof.

#include <string>

#include "program/flags.h"

namespace korvane {

// Empty for no profile.
struct ProfilePaths {
  void Declare(FlagSet& flags);

  std::string cpuprofile;
  std::string memprofile;
};

// Call before any thread starts: for a heap profile the program starts over, once, from `argv`. The
// CPU profile is finished by whichever Exit ends the process.
Result<> StartProfiles(const ProfilePaths& paths, char** argv);

// Of the memory in use now. Requires that StartProfiles was asked for one.
Result<> WriteHeapProfile(const std::string& path);

}  // namespace korvane
