#pragma once

// The steady clock, which paces every wait and deadline. Timestamps are in wall_time.h.

#include <chrono>
#include <ctime>
#include <string>

namespace korvane {

using namespace std::chrono_literals;

using Clock = std::chrono::steady_clock;
using Instant = Clock::time_point;
using Duration = std::chrono::nanoseconds;

// `delay` from now, or the last instant that the clock can name.
Instant After(Duration delay);

// For a duration that is not negative.
inline timespec ToTimespec(Duration duration) {
  return {.tv_sec = duration / 1s, .tv_nsec = (duration % 1s).count()};
}

// As in "1.5ms", "2s" and "1h2m3.5s".
std::string FormatDuration(Duration duration);

}  // namespace korvane
