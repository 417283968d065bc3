#pragma once

// The two methods that every channel serves on its own service. Each takes its options as JSON in
// the third argument and answers with JSON there.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/process.h"

namespace korvane::fernwire {

// Answers with the channel's RuntimeState.
inline constexpr std::string_view IntrospectMethod = "_fernwire_introspect";
// Answers with a ProcessRuntimeState.
inline constexpr std::string_view RuntimeMethod = "_fernwire_runtime";

struct ProcessRuntimeStateOptions {
  bool IncludeTaskStacks = false;
};

struct ProcessRuntimeState {
  ProcessUsage MemoryStats;
  uint64_t NumTasks = 0;
  int NumCPU = 0;
  int64_t NumForeignCalls = 0;  // all of the process is native code
  std::string TaskStacks;
};

// The stack of this thread or of all, cut at 8 MiB.
std::string getStacks(bool all);

}  // namespace korvane::fernwire
