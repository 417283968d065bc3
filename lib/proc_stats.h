/*
 * Defines the record of one process and the table that a pass gathers them in. `parseProcStats`
 * fills the members by name, while an encoder reaches them through `TypeName` and `Fields`. The
 * members and the list in `Fields` stand in the same order, so a new field belongs at the same
 * place in both, and in the parser.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/pid_table.h"
#include "platform/wall_time.h"
#include "records/schema.h"

namespace korvane {

// One process, as its stat file shows it. See proc(5) for the fields.
struct ProcStats {
  // Taken when this record is parsed, so it differs between the processes of one pass.
  Time CaptureTime;
  uint64_t Pid = 0;
  // Without parentheses or square brackets: "(my (odd) [name])" is held as "my odd name".
  std::string Comm;
  std::string State;
  // The type decides what the parser accepts. A "-3" here refuses the whole record, while the
  // signed Tpgid takes "-1".
  uint64_t Ppid = 0;
  int64_t Pgrp = 0;
  int64_t Session = 0;
  int64_t Ttynr = 0;
  int64_t Tpgid = 0;
  uint64_t Flags = 0;
  uint64_t Minflt = 0;
  uint64_t Cminflt = 0;
  uint64_t Majflt = 0;
  uint64_t Cmajflt = 0;
  uint64_t Utime = 0;
  uint64_t Stime = 0;
  uint64_t Cutime = 0;
  uint64_t Cstime = 0;
  int64_t Priority = 0;
  int64_t Nice = 0;
  uint64_t Numthreads = 0;
  // From position 21 of the line, as position 20 is not kept. The next gap lies between Rsslim at
  // 24 and Processor at 38.
  uint64_t Starttime = 0;
  uint64_t Vsize = 0;
  uint64_t Rss = 0;
  uint64_t Rsslim = 0;
  uint64_t Processor = 0;
  uint64_t Rtpriority = 0;
  uint64_t Policy = 0;
  uint64_t Delayacctblkioticks = 0;
  uint64_t Guesttime = 0;
  uint64_t Cguesttime = 0;

  static constexpr std::string_view TypeName = "ProcStats";
  // Pairs each member with the name it is sent under. The order is the order of the stream, and a
  // member missing here would be compared but not sent.
  static constexpr auto Fields() {
    using records::Field;
    return std::tuple{
        Field{"CaptureTime", &ProcStats::CaptureTime},
        Field{"Pid", &ProcStats::Pid},
        Field{"Comm", &ProcStats::Comm},
        Field{"State", &ProcStats::State},
        Field{"Ppid", &ProcStats::Ppid},
        Field{"Pgrp", &ProcStats::Pgrp},
        Field{"Session", &ProcStats::Session},
        Field{"Ttynr", &ProcStats::Ttynr},
        Field{"Tpgid", &ProcStats::Tpgid},
        Field{"Flags", &ProcStats::Flags},
        Field{"Minflt", &ProcStats::Minflt},
        Field{"Cminflt", &ProcStats::Cminflt},
        Field{"Majflt", &ProcStats::Majflt},
        Field{"Cmajflt", &ProcStats::Cmajflt},
        Field{"Utime", &ProcStats::Utime},
        Field{"Stime", &ProcStats::Stime},
        Field{"Cutime", &ProcStats::Cutime},
        Field{"Cstime", &ProcStats::Cstime},
        Field{"Priority", &ProcStats::Priority},
        Field{"Nice", &ProcStats::Nice},
        Field{"Numthreads", &ProcStats::Numthreads},
        Field{"Starttime", &ProcStats::Starttime},
        Field{"Vsize", &ProcStats::Vsize},
        Field{"Rss", &ProcStats::Rss},
        Field{"Rsslim", &ProcStats::Rsslim},
        Field{"Processor", &ProcStats::Processor},
        Field{"Rtpriority", &ProcStats::Rtpriority},
        Field{"Policy", &ProcStats::Policy},
        Field{"Delayacctblkioticks", &ProcStats::Delayacctblkioticks},
        Field{"Guesttime", &ProcStats::Guesttime},
        Field{"Cguesttime", &ProcStats::Cguesttime},
    };
  }

  // Compares the capture time too, so two readings of an unchanged process are normally unequal.
  friend bool operator==(const ProcStats&, const ProcStats&) = default;
};

// Adds only the name that a record stream needs; storage, iteration and the key and record types
// come from PidTable.
struct ProcStatsMap : PidTable<ProcStats> {
  static constexpr std::string_view TypeName = "ProcStatsMap";
};

}  // namespace korvane
