#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "platform/clock.h"
#include "platform/text.h"

namespace korvane {

// The zone that a Time is expressed in.
class Zone {
 public:
  static constexpr Zone UTC() { return Zone(utc); }
  static constexpr Zone Local() { return Zone(local); }
  // A zone without a name.
  static constexpr Zone Fixed(int32_t secondsEast) { return Zone(secondsEast); }

  friend bool operator==(Zone, Zone) = default;

 private:
  friend class Time;

  static constexpr int32_t utc = std::numeric_limits<int32_t>::min();
  static constexpr int32_t local = utc + 1;

  constexpr explicit Zone(int32_t code) : code_(code) {}

  int32_t code_;  // the offset, or one of the two marks above
};

// A date and a time of day in the Gregorian calendar.
struct CivilTime {
  int64_t year;
  int month, day, hour, minute, second;
};

// A reading of the wall clock. It counts seconds from the first of January of year 1, UTC, which is
// also the default value; every operation is defined for the whole range of that count.
class Time {
 public:
  static constexpr int64_t UnixEpoch = 62'135'596'800;

  constexpr Time() = default;
  // Requires 0 <= nanoseconds < 1e9.
  constexpr Time(int64_t seconds, int32_t nanoseconds, Zone zone)
      : seconds_(seconds), nanoseconds_(nanoseconds), zone_(zone) {}

  // In the local zone.
  static Time Now();

  int64_t Seconds() const { return seconds_; }
  int32_t Nanoseconds() const { return nanoseconds_; }
  Zone TimeZone() const { return zone_; }
  bool IsZero() const { return *this == Time(); }

  // Seconds east of UTC. For the local zone this consults the C library, under its lock.
  int32_t Offset() const;
  CivilTime Civil() const;

  // As in "2017-03-01 12:00:00.5 +0100 CET".
  std::string String() const;

  // Stops at the ends of Duration's range, some 292 years.
  friend Duration operator-(const Time& later, const Time& earlier);
  // The same instant in the same zone.
  friend bool operator==(const Time&, const Time&) = default;

 private:
  int64_t seconds_ = 0;
  int32_t nanoseconds_ = 0;
  Zone zone_ = Zone::UTC();
};

}  // namespace korvane
