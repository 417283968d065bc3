/*
 * Gathers facts about the process and its machine from libc calls and from /proc. Nothing is
 * cached, so each call asks the system again.
 */
#include "platform/process.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>

namespace korvane {

std::string ProgramName() {
  return program_invocation_short_name != nullptr ? program_invocation_short_name : "";
}

Result<std::string> HostName() {
  // One byte beyond the longest name, so the terminating zero always fits.
  std::array<char, HOST_NAME_MAX + 1> name{};
  if (gethostname(name.data(), name.size()) != 0) return LastOsError("gethostname");
  return name.data();
}

int NumCPU() {
  cpu_set_t allowed;
  // This fails when the kernel's processor mask is larger than cpu_set_t; the count of online
  // processors then stands in.
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return CPU_COUNT(&allowed);
  return static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
}

uint64_t PhysicalMemory() { return sysconf(_SC_PHYS_PAGES) * sysconf(_SC_PAGESIZE); }

uint64_t SpareDescriptors() {
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  std::error_code ignored;
  // The listing's own descriptor is counted too: with 10 files open this gives 11.
  const uint64_t open =
      std::distance(std::filesystem::directory_iterator("/proc/self/fd", ignored), {});
  // The limit can be lowered beneath what is already open, and the unsigned subtraction would then
  // wrap around.
  return limit.rlim_cur > open ? limit.rlim_cur - open : 0;
}

ProcessUsage CurrentUsage() {
  // One descriptor at most, however many ask at once.
  static auto& oneAtATime = *new std::mutex;
  const std::scoped_lock held(oneAtATime);

  ProcessUsage usage;
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    const auto take = [&line](std::string_view label, uint64_t& figure, uint64_t unit) {
      // strtoull skips the padding after the label and stops before the unit: "VmRSS:  2048 kB"
      // gives 2048 * 1024 = 2097152 bytes.
      if (line.starts_with(label)) figure = unit * std::strtoull(&line[label.size()], nullptr, 10);
    };
    take("Threads:", usage.threads, 1);
    take("VmSize:", usage.virtualSize, 1024);
    take("VmData:", usage.dataSize, 1024);
    take("VmRSS:", usage.resident, 1024);
    take("VmHWM:", usage.peakResident, 1024);
  }
  return usage;
}

}  // namespace korvane
