/*
 * Holds per-process kernel accounting as plain records, and a table type for them. Fields ties
 * each name to its member, so that code can walk a record without spelling out the members.
 */
#pragma once

#include <cstdint>
#include <string_view>

#include "lib/pid_table.h"
#include "platform/wall_time.h"
#include "records/schema.h"

namespace korvane {

// The kernel's taskstats counters of a process's main thread. Delay totals are nanoseconds.
struct TaskStats {
  Time Capturetime;  // callers know it by this spelling
  uint64_t Cpudelaycount = 0;
  // Total divided by count is the mean delay, once a count of zero is ruled out: 6,000 ns over 3
  // delays is 2,000 ns each. The other delay pairs work alike.
  uint64_t Cpudelaytotal = 0;
  uint64_t Blkiodelaycount = 0;
  uint64_t Blkiodelaytotal = 0;
  uint64_t Swapindelaycount = 0;
  uint64_t Swapindelaytotal = 0;
  uint64_t Minflt = 0;
  uint64_t Majflt = 0;
  // Bytes passed through read and write calls, whether or not storage was involved. A read served
  // from the page cache raises Readchar but not Readbytes.
  uint64_t Readchar = 0;
  uint64_t Writechar = 0;
  uint64_t Readsyscalls = 0;
  uint64_t Writesyscalls = 0;
  uint64_t Readbytes = 0;
  uint64_t Writebytes = 0;
  // Write-out that was called off, as when a file is truncated while its pages are dirty. It is
  // charged to whoever truncates, so it can exceed Writebytes.
  uint64_t Cancelledwritebytes = 0;
  uint64_t Nvcsw = 0;
  uint64_t Nivcsw = 0;
  uint64_t Freepagesdelaycount = 0;
  uint64_t Freepagesdelaytotal = 0;

  static constexpr std::string_view TypeName = "TaskStats";
  static constexpr auto Fields() {
    using records::Field;
    return std::tuple{
        Field{"Capturetime", &TaskStats::Capturetime},
        Field{"Cpudelaycount", &TaskStats::Cpudelaycount},
        Field{"Cpudelaytotal", &TaskStats::Cpudelaytotal},
        Field{"Blkiodelaycount", &TaskStats::Blkiodelaycount},
        Field{"Blkiodelaytotal", &TaskStats::Blkiodelaytotal},
        Field{"Swapindelaycount", &TaskStats::Swapindelaycount},
        Field{"Swapindelaytotal", &TaskStats::Swapindelaytotal},
        Field{"Minflt", &TaskStats::Minflt},
        Field{"Majflt", &TaskStats::Majflt},
        Field{"Readchar", &TaskStats::Readchar},
        Field{"Writechar", &TaskStats::Writechar},
        Field{"Readsyscalls", &TaskStats::Readsyscalls},
        Field{"Writesyscalls", &TaskStats::Writesyscalls},
        Field{"Readbytes", &TaskStats::Readbytes},
        Field{"Writebytes", &TaskStats::Writebytes},
        Field{"Cancelledwritebytes", &TaskStats::Cancelledwritebytes},
        Field{"Nvcsw", &TaskStats::Nvcsw},
        Field{"Nivcsw", &TaskStats::Nivcsw},
        Field{"Freepagesdelaycount", &TaskStats::Freepagesdelaycount},
        Field{"Freepagesdelaytotal", &TaskStats::Freepagesdelaytotal},
    };
  }

  friend bool operator==(const TaskStats&, const TaskStats&) = default;
};

// A type of its own rather than an alias, so that it can carry a TypeName.
struct TaskStatsMap : PidTable<TaskStats> {
  static constexpr std::string_view TypeName = "TaskStatsMap";
};

}  // namespace korvane
