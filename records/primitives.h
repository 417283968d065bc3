#pragma once

// The stream's smallest forms: integers, strings and times.

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/wall_time.h"

namespace korvane::records {

// One byte up to 127. Above that, the negated count of bytes, then those bytes, big-endian.
inline void appendUnsigned(std::string& out, uint64_t value) {
  if (value > 0x7f) {
    const auto size = static_cast<int>(std::bit_width(value) + 7) / 8;
    out += static_cast<char>(-size);
    for (int byte = size - 1; byte > 0; --byte) out += static_cast<char>(value >> (8 * byte));
  }
  out += static_cast<char>(value);
}

// The sign goes into the lowest bit, so that small numbers of either sign stay short.
inline void appendSigned(std::string& out, int64_t value) {
  const uint64_t doubled = static_cast<uint64_t>(value) << 1;
  appendUnsigned(out, value < 0 ? ~doubled : doubled);
}

inline void appendString(std::string& out, std::string_view bytes) {
  appendUnsigned(out, bytes.size());
  out += bytes;
}

// Writes times. A sample's thousands of times fall into one or two seconds, so it remembers the
// last zone look-up.
class timeWriter {
 public:
  // Fails for a zone offset that the format cannot hold.
  Result<> Append(std::string& out, const Time& time);

 private:
  Time lastSecond_;
  int32_t lastOffset_ = 0;
};

// Takes values off the front of untrusted bytes.
class cursor {
 public:
  explicit cursor(std::string_view bytes = {}) : rest_(bytes) {}

  bool AtEnd() const { return rest_.empty(); }

  Result<uint64_t> Unsigned();
  Result<int64_t> Signed();
  // These two return views of the input.
  Result<std::string_view> Bytes(uint64_t count);
  Result<std::string_view> String();
  Result<Time> WallTime();

 private:
  std::string_view rest_;
};

}  // namespace korvane::records
