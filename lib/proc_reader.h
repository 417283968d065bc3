#pragma once

// The readers of the stat files in /proc.

#include <array>
#include <optional>
#include <string_view>

#include "lib/proc_fs.h"
#include "lib/proc_stats.h"
#include "lib/process_names.h"
#include "lib/system_stats.h"

namespace korvane {

// A record for each process whose stat file can be read and parsed. Names those that are new.
ProcStatsMap ProcStatsReader(ProcFs& proc, const Pidlist& pids, ProcessNames& cmdNames);

Result<SystemStats> SystemStatsReader(ProcFs& proc);

// Views into a stat line. Those past its last part are empty.
using splitParts = std::array<std::string_view, 52>;
splitParts procPidStatSplit(std::string_view line);

// From the content of a process's stat file.
std::optional<ProcStats> parseProcStats(std::string_view content);

}  // namespace korvane
