/*
 * Pins the exact bytes of integers and times, then reads them back with a cursor. The expected hex
 * is the stream's format, so a change that makes writer and reader agree on other bytes still
 * fails here.
 */
#include "records/primitives.h"

#include <limits>

#include "testing/testing.h"

namespace korvane::records {
namespace {

TEST(Primitives, IntegersHaveTheirExactBytes) {
  // 127 is the last value that fits one byte. 300 is 0x012c, so it takes two bytes after the count
  // fe, which is -2.
  const std::pair<uint64_t, const char*> unsignedCases[] = {{0, "00"},
                                                            {127, "7f"},
                                                            {128, "ff 80"},
                                                            {256, "fe 01 00"},
                                                            {300, "fe 01 2c"},
                                                            {0xffffffff, "fc ff ff ff ff"},
                                                            {~0ULL, "f8 ff ff ff ff ff ff ff ff"}};
  for (const auto& [value, hex] : unsignedCases) {
    std::string bytes;
    appendUnsigned(bytes, value);
    EXPECT_EQ(bytes, Hex(hex));
    EXPECT_EQ(Must(cursor(bytes).Unsigned()), value);
  }

  // 64 doubles to 128 and is the first positive number to need a count. For -66, the complement of
  // -132 is 131, or 0x83.
  const std::pair<int64_t, const char*> signedCases[] = {
      {1, "02"},
      {-1, "01"},
      {63, "7e"},
      {-64, "7f"},
      {64, "ff 80"},
      {-66, "ff 83"},
      {std::numeric_limits<int64_t>::max(), "f8 ff ff ff ff ff ff ff fe"},
      {std::numeric_limits<int64_t>::min(), "f8 ff ff ff ff ff ff ff ff"}};
  for (const auto& [value, hex] : signedCases) {
    std::string bytes;
    appendSigned(bytes, value);
    EXPECT_EQ(bytes, Hex(hex));
    EXPECT_EQ(Must(cursor(bytes).Signed()), value);
  }
}

TEST(Primitives, TimesKeepTheirInstantAndFindTheirZone) {
  // In this POSIX notation the sign is reversed: local time is one hour ahead of UTC, which is 60
  // minutes, or 003c.
  const ScopedTimeZone zone("CET-1");
  // A fixed zone of 3600 seconds comes back as the local one, since the offsets agree. A fixed
  // zone of 0 stays distinct from UTC, which is written as ffff.
  const struct {
    Time written;
    const char* hex;
    Zone readIn;
  } cases[] = {
      {Time(), "0f 01 0000000000000000 00000000 ffff", Zone::UTC()},
      {{5, 7, Zone::Local()}, "0f 01 0000000000000005 00000007 003c", Zone::Local()},
      {{5, 7, Zone::Fixed(0)}, "0f 01 0000000000000005 00000007 0000", Zone::Fixed(0)},
      {{5, 7, Zone::Fixed(3600)}, "0f 01 0000000000000005 00000007 003c", Zone::Local()},
      {{std::numeric_limits<int64_t>::min(), 999'999'999, Zone::Fixed(-120)},
       "0f 01 8000000000000000 3b9ac9ff fffe",
       Zone::Fixed(-120)},
  };
  // Shared by all cases on purpose of coverage: three of them have second 5 in different zones,
  // and a remembered offset must not pass from one to the next.
  timeWriter writer;
  for (const auto& [written, hex, readIn] : cases) {
    std::string bytes;
    Must(writer.Append(bytes, written));
    EXPECT_EQ(bytes, Hex(hex));
    EXPECT_EQ(Must(cursor(bytes).WallTime()),
              Time(written.Seconds(), written.Nanoseconds(), readIn));
  }

  // A part of a minute, the offset reserved for UTC, and one minute too many for 16 bits.
  for (const int32_t unwritable : {30, -60, 32768 * 60}) {
    std::string bytes;
    EXPECT_FALSE(writer.Append(bytes, Time(0, 0, Zone::Fixed(unwritable))));
  }
}

}  // namespace
}  // namespace korvane::records
