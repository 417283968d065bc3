#pragma once

// Facts about this process.

#include <cstdint>
#include <string>

#include "platform/result.h"

namespace korvane {

// The last element of the path that the program was started by; empty when there was none.
std::string ProgramName();

Result<std::string> HostName();

// The processors that this process may run on.
int NumCPU();

// The size of the machine's memory, in bytes.
uint64_t PhysicalMemory();

// How many more files this process may open.
uint64_t SpareDescriptors();

// As the kernel counts them, so they hold with any allocator. Sizes are in bytes.
struct ProcessUsage {
  uint64_t threads = 0;
  uint64_t virtualSize = 0;
  uint64_t dataSize = 0;
  uint64_t resident = 0;
  uint64_t peakResident = 0;
};

// All zeros when /proc cannot be read.
ProcessUsage CurrentUsage();

}  // namespace korvane
