/*
 * Holds one reading of the machine-wide counters as a plain record. Fields pairs each name with
 * its member, so that code can walk a record without spelling out the members.
 */
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/wall_time.h"
#include "records/schema.h"

namespace korvane {

// One reading of /proc/stat. The CPU figures are clock ticks since boot, summed over all CPUs.
struct SystemStats {
  Time CaptureTime;
  uint64_t Usr = 0;
  uint64_t Nice = 0;
  uint64_t Sys = 0;
  uint64_t Idle = 0;
  uint64_t Iowait = 0;
  uint64_t Irq = 0;
  uint64_t Softirq = 0;
  uint64_t Steal = 0;
  // The kernel adds guest time to user time as well, and GuestNice to Nice, so a sum over all the
  // CPU figures would count it twice.
  uint64_t Guest = 0;
  uint64_t GuestNice = 0;
  uint64_t Ctxt = 0;
  uint64_t ProcsTotal = 0;
  uint64_t ProcsRunning = 0;  // a gauge, not a counter
  uint64_t ProcsBlocked = 0;  // likewise

  static constexpr std::string_view TypeName = "SystemStats";
  static constexpr auto Fields() {
    using records::Field;
    // A member left out of this list would still take part in ==, but a walk over the fields would
    // pass it by.
    return std::tuple{
        Field{"CaptureTime", &SystemStats::CaptureTime},
        Field{"Usr", &SystemStats::Usr},
        Field{"Nice", &SystemStats::Nice},
        Field{"Sys", &SystemStats::Sys},
        Field{"Idle", &SystemStats::Idle},
        Field{"Iowait", &SystemStats::Iowait},
        Field{"Irq", &SystemStats::Irq},
        Field{"Softirq", &SystemStats::Softirq},
        Field{"Steal", &SystemStats::Steal},
        Field{"Guest", &SystemStats::Guest},
        Field{"GuestNice", &SystemStats::GuestNice},
        Field{"Ctxt", &SystemStats::Ctxt},
        Field{"ProcsTotal", &SystemStats::ProcsTotal},
        Field{"ProcsRunning", &SystemStats::ProcsRunning},
        Field{"ProcsBlocked", &SystemStats::ProcsBlocked},
    };
  }

  friend bool operator==(const SystemStats&, const SystemStats&) = default;
};

}  // namespace korvane
