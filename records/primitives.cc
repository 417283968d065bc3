/*
 * Writes times, and reads integers, strings and times off the front of a cursor. All reading goes
 * through Bytes, which checks the length before it moves on: Unsigned takes its bytes there,
 * Signed unfolds an Unsigned, and String and WallTime build on those. A read that fails later may
 * already have used up its prefix.
 */
#include "records/primitives.h"

#include <utility>

#include "platform/io.h"

namespace korvane::records {
namespace {

// A time is 15 bytes: the version, seconds (8), nanoseconds (4) and the offset in minutes (2).
constexpr size_t timeSize = 15;
constexpr char timeVersion = 1;
// Marks UTC, so a zone that really lies one minute west cannot be written.
constexpr int16_t offsetOfUtcItself = -1;

void appendBigEndian(std::string& out, uint64_t value, int size) {
  while (--size >= 0) out += static_cast<char>(value >> (8 * size));
}

uint64_t bigEndian(std::string_view bytes) {
  uint64_t value = 0;
  // The cast to uint8_t keeps bytes above 0x7f from being sign-extended over the earlier ones.
  for (const char byte : bytes) value = value << 8 | static_cast<uint8_t>(byte);
  return value;
}

}  // namespace

Result<> timeWriter::Append(std::string& out, const Time& time) {
  int32_t minutes = offsetOfUtcItself;
  if (time.TimeZone() != Zone::UTC()) {
    // Without the nanoseconds, times within one second compare equal and share a look-up.
    if (const Time second(time.Seconds(), 0, time.TimeZone()); second != lastSecond_) {
      lastSecond_ = second;
      lastOffset_ = second.Offset();
    }
    minutes = lastOffset_ / 60;
    // Refuses 30 seconds for its remainder, -60 because it gives the reserved -1, and 32768
    // minutes because an int16_t ends at 32767. Nothing has been appended yet.
    if (lastOffset_ % 60 != 0 || minutes == offsetOfUtcItself || !std::in_range<int16_t>(minutes)) {
      return Errorf("cannot write a time whose zone offset is {} seconds", lastOffset_);
    }
  }
  appendUnsigned(out, timeSize);
  out += timeVersion;
  appendBigEndian(out, time.Seconds(), 8);
  appendBigEndian(out, time.Nanoseconds(), 4);
  appendBigEndian(out, minutes, 2);
  return {};
}

Result<std::string_view> cursor::Bytes(uint64_t count) {
  if (count > rest_.size()) return ErrUnexpectedEnd;
  const std::string_view bytes = rest_.substr(0, count);
  rest_.remove_prefix(count);
  return bytes;
}

Result<uint64_t> cursor::Unsigned() {
  const uint64_t first = bigEndian(TRY(Bytes(1)));
  if (first <= 0x7f) return first;
  // Undoes the negated count: 0xfe gives 0x100 - 0xfe = 2 bytes.
  const uint64_t size = 0x100 - first;
  if (size > 8) return Errorf("integer of {} bytes", size);
  return bigEndian(TRY(Bytes(size)));
}

Result<int64_t> cursor::Signed() {
  const uint64_t folded = TRY(Unsigned());
  // An odd number was negative: 131 halves to 65, and ~65 is -66.
  return static_cast<int64_t>(folded & 1 ? ~(folded >> 1) : folded >> 1);
}

Result<std::string_view> cursor::String() { return Bytes(TRY(Unsigned())); }

Result<Time> cursor::WallTime() {
  const std::string_view bytes = TRY(String());
  if (bytes.size() != timeSize) return Errorf("time of {} bytes", bytes.size());
  if (bytes[0] != timeVersion) return Errorf("time of version {}", bigEndian(bytes.substr(0, 1)));

  const auto seconds = static_cast<int64_t>(bigEndian(bytes.substr(1, 8)));
  const uint64_t nanoseconds = bigEndian(bytes.substr(9, 4));
  const auto minutes = static_cast<int16_t>(bigEndian(bytes.substr(13, 2)));
  if (nanoseconds >= 1'000'000'000) return Errorf("time with {} nanoseconds", nanoseconds);

  const auto in = [&](Zone zone) { return Time(seconds, static_cast<int32_t>(nanoseconds), zone); };
  if (minutes == offsetOfUtcItself) return in(Zone::UTC());
  const Time local = in(Zone::Local());
  // The local zone is preferred if it has this offset at this very instant. Otherwise the offset
  // alone is kept.
  return local.Offset() == minutes * 60 ? local : in(Zone::Fixed(minutes * 60));
}

}  // namespace korvane::records
