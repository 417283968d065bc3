/*
 * Computes deadlines, capped at the clock's last instant, and prints durations exactly, to the
 * last nanosecond.
 */
#include "platform/clock.h"

#include <cstdint>

#include <fmt/format.h>

namespace korvane {
namespace {

// count / unit in decimal, exactly and without trailing zeros. The unit is a power of ten.
std::string inUnits(uint64_t count, uint64_t unit) {
  std::string text = fmt::to_string(count / unit);
  if (count % unit != 0) text += '.';
  // For 1500 in units of 1000, the text is "1." and 500 remains; the unit drops to 100, which adds
  // a 5 and leaves nothing.
  while ((count %= unit) != 0) {
    unit /= 10;
    text += static_cast<char>('0' + count / unit);
  }
  return text;
}

}  // namespace

Instant After(Duration delay) {
  const Instant now = Clock::now();
  // Compares before adding, since now + delay could overflow.
  return delay > Instant::max() - now ? Instant::max() : now + delay;
}

std::string FormatDuration(Duration duration) {
  constexpr uint64_t micro = 1000, milli = 1000 * micro, second = 1000 * milli;
  constexpr uint64_t minute = 60 * second, hour = 60 * minute;

  if (duration == 0s) return "0s";
  const auto bits = static_cast<uint64_t>(duration.count());
  // Negating as unsigned also works for the lowest duration, whose magnitude the signed type
  // cannot hold.
  const uint64_t nanos = duration < 0s ? -bits : bits;
  std::string text = duration < 0s ? "-" : "";
  if (nanos < micro) return text + inUnits(nanos, 1) + "ns";
  if (nanos < milli) return text + inUnits(nanos, micro) + "µs";
  if (nanos < second) return text + inUnits(nanos, milli) + "ms";
  if (nanos >= hour) text += fmt::format("{}h", nanos / hour);
  if (nanos >= minute) text += fmt::format("{}m", nanos % hour / minute);
  return text + inUnits(nanos % minute, second) + "s";
}

}  // namespace korvane
