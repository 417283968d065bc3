/*
 * Reads the wall clock and converts its count of seconds since year 1 into an offset, a calendar
 * date and text. String builds on Offset and Civil, and asks the C library again for the name of
 * the local zone. Sums that could leave 64 bits are done in 128, so the extremes of the count work
 * too.
 */
#include "platform/wall_time.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

#include <fmt/format.h>

namespace korvane {
namespace {

using int128 = __int128;

// All zeros, which reads as a nameless UTC, for instants that the C library cannot place.
std::tm localRules(int64_t seconds) {
  std::tm rules{};
  time_t sinceEpoch = 0;
  // The C library counts from 1970, and for the earliest instants the move to that epoch does not
  // fit in 64 bits.
  if (__builtin_sub_overflow(seconds, Time::UnixEpoch, &sinceEpoch)) return {};
  return localtime_r(&sinceEpoch, &rules) != nullptr ? rules : std::tm{};
}

std::string formatOffset(int32_t secondsEast) {
  // Seconds of an offset are dropped. For -45000 this gives -750 minutes, printed as "-1230".
  const int minutes = secondsEast / 60;
  return fmt::format("{}{:02}{:02}", minutes < 0 ? '-' : '+', std::abs(minutes) / 60,
                     std::abs(minutes) % 60);
}

}  // namespace

Time Time::Now() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return {now.tv_sec + UnixEpoch, static_cast<int32_t>(now.tv_nsec), Zone::Local()};
}

int32_t Time::Offset() const {
  // The two marks must be ruled out before the code can be read as an offset.
  if (zone_ == Zone::UTC()) return 0;
  if (zone_ == Zone::Local()) return static_cast<int32_t>(localRules(seconds_).tm_gmtoff);
  return zone_.code_;
}

CivilTime Time::Civil() const {
  using namespace std::chrono;

  // The standard calendar ends in year 32767, but it repeats every 400 years.
  constexpr int64_t cycle = 146'097LL * 86'400;
  const int128 shifted = int128{seconds_} + Offset();
  const auto cycles = static_cast<int64_t>(shifted / cycle);
  // Division rounds toward zero, so an instant before year 1 leaves a negative remainder: -1 gives
  // cycle 0 and the last second of year 0. Either way the date stays within 400 years of year 1,
  // which the standard calendar can hold.
  const sys_seconds instant{seconds(static_cast<int64_t>(shifted % cycle) - UnixEpoch)};

  // Rounds down, also before 1970, so that the time of day is never negative.
  const sys_days midnight = floor<days>(instant);
  const year_month_day date(midnight);
  const hh_mm_ss clock(instant - midnight);
  return {.year = cycles * 400 + int{date.year()},
          .month = static_cast<int>(unsigned{date.month()}),
          .day = static_cast<int>(unsigned{date.day()}),
          .hour = static_cast<int>(clock.hours().count()),
          .minute = static_cast<int>(clock.minutes().count()),
          .second = static_cast<int>(clock.seconds().count())};
}

std::string Time::String() const {
  std::string fraction = fmt::format(".{:09}", nanoseconds_);
  // Strips trailing zeros, and the point as well if nothing else is left: ".500000000" becomes
  // ".5". For ".000000000" the search finds nothing, and npos + 1 wraps to 0, which erases it all.
  fraction.erase(fraction.find_last_not_of(".0") + 1);

  const std::string offset = formatOffset(Offset());
  const char* name = zone_ == Zone::UTC() ? "UTC" : nullptr;
  if (zone_ == Zone::Local()) name = localRules(seconds_).tm_zone;

  const CivilTime t = Civil();
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}{} {} {}", t.year, t.month, t.day, t.hour,
                     t.minute, t.second, fraction, offset,
                     name != nullptr && *name != '\0' ? name : offset);
}

Duration operator-(const Time& later, const Time& earlier) {
  // Only the instants count, not the zones. The nanosecond parts may differ either way: one second
  // later but 200 ns lower gives 999999800.
  const int128 nanos = (int128{later.seconds_} - earlier.seconds_) * 1'000'000'000 +
                       (later.nanoseconds_ - earlier.nanoseconds_);
  return Duration(static_cast<int64_t>(
      std::clamp<int128>(nanos, Duration::min().count(), Duration::max().count())));
}

}  // namespace korvane
