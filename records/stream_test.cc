/*
 * Checks the record stream in both directions: what StreamWriter writes must come back equal from
 * StreamReader, and hand-written bytes must be read, or refused with a telling error. A stream is
 * a run of messages, each a length, a signed type number and a body; a negative number defines a
 * type, and its positive twin announces a value. The tests on bytes go through messages, which
 * frames bodies given in hex, and failureOf, which turns one decode into an error text.
 */
#include <map>

#include "records/stream_reader.h"
#include "records/stream_writer.h"
#include "testing/testing.h"

namespace korvane::records {
namespace {

using testing::HasSubstr;

struct point {
  int64_t X = 0;
  uint32_t Y = 0;

  static constexpr std::string_view TypeName = "point";
  static constexpr auto Fields() {
    return std::tuple{Field{"X", &point::X}, Field{"Y", &point::Y}};
  }
  friend bool operator==(const point&, const point&) = default;
};

struct pointMap : std::map<int, point> {
  static constexpr std::string_view TypeName = "pointMap";
};

// Has point's fields in another order, between one of every other kind.
struct drawing {
  std::vector<std::string> Labels;
  uint32_t Y = 0;
  Time Made;
  point Origin;
  pointMap Points;
  std::optional<point> Cursor;
  int64_t X = 0;

  static constexpr std::string_view TypeName = "drawing";
  static constexpr auto Fields() {
    return std::tuple{Field{"Labels", &drawing::Labels},
                      Field{"Y", &drawing::Y},
                      Field{"Made", &drawing::Made},
                      Field{"Origin", &drawing::Origin},
                      Field{"Points", &drawing::Points},
                      Field{"Cursor", &drawing::Cursor},
                      Field{"X", &drawing::X}};
  }
  friend bool operator==(const drawing&, const drawing&) = default;
};

// The values reach the encodings' edges: an empty string inside a list, 300 and -70, which need
// more than one byte, and a map element whose fields are all zero, so that only its closing zero
// byte is written.
const drawing sketch{
    {"a", "", "b"}, 300, Time(9, 9, Zone::UTC()), {1, 2}, {{{-4, {0, 0}}, {5, {6, 7}}}},
    point{8, 9},    -70};

std::string streamOf(const auto& value) {
  std::string stream;
  Must(StreamWriter(stream).encode(value));
  return stream;
}

std::string messages(std::initializer_list<std::string> bodies) {
  std::string stream;
  for (const std::string& body : bodies) appendString(stream, Hex(body));
  return stream;
}

template <class T>
std::string failureOf(const std::string& stream) {
  // A stream that decodes after all yields "no error" from ErrorOf, which contains none of the
  // expected texts, so the test fails.
  T target{};
  return ErrorOf(StreamReader(stream).decode(target)).Text();
}

// Type 65: a record with the fields X, of type 2, and Self, of type 65.
const std::string selfRecord =
    "ff81 03 01 00 01 02  01 01'X' 01 04 00  01 04'Self' 01 ff82 00  00 00";
// ff announces one byte: 81 is 129, odd and so negative, -65, which defines type 65. 82 is 130,
// even and so plain 65, which begins a value of it.
const std::string timeType = "ff81 05 01 00 00 00";

TEST(Stream, EveryKindOfFieldSurvivesAndEveryTruncationFails) {
  const std::string stream = streamOf(sketch);
  StreamReader reader(stream);
  drawing read;
  Must(reader.decode(read));
  EXPECT_EQ(read, sketch);
  EXPECT_EQ(ErrorOf(reader.decode(read)), ErrEndOfStream);

  for (size_t size = 0; size < stream.size(); ++size) {
    EXPECT_THAT(failureOf<drawing>(stream.substr(0, size)), HasSubstr("EOF"));
  }
}

TEST(Stream, FieldsAreMatchedByName) {
  point fewer;
  Must(StreamReader(streamOf(sketch)).decode(fewer));
  EXPECT_EQ(fewer, (point{-70, 300}));

  drawing more{.Labels = {"kept"}};
  // Fields that the stream lacks leave the target's members alone, which is why Labels survives in
  // a target that is not empty.
  Must(StreamReader(streamOf(fewer)).decode(more));
  EXPECT_EQ(more, (drawing{.Labels = {"kept"}, .Y = 300, .X = -70}));
}

TEST(Stream, AMessagesEndClosesARecordAndItsRestIsDropped) {
  // The first value stops after X, where 06 is 3, without the zero byte that ends a record. The
  // second has bytes behind its 7, and the third decodes only if they are skipped.
  const std::string stream = messages({selfRecord, "ff82 01 06", "06 00 07 'rest'", "06 00 08"});
  StreamReader reader(stream);
  point first;
  uint32_t second = 0, third = 0;
  Must(reader.decode(first));
  Must(reader.decode(second));
  Must(reader.decode(third));
  EXPECT_EQ(std::tuple(first.X, second, third), std::tuple(3, 7U, 8U));
}

TEST(Stream, BadStreamsAreExplained) {
  // fb 0100000000 is 2^32, one more than a uint32_t holds, and 3b9aca00 is 1,000,000,000, one more
  // than the nanoseconds within a second. In the long run, each 02 byte moves on two fields and so
  // opens another Self inside the last one, over a million deep.
  const std::pair<std::string, std::string> cases[] = {
      {failureOf<uint32_t>(Hex("fc 40000000")), "too long"},
      {failureOf<uint32_t>(Hex("f7 000000000000000001")), "integer of 9 bytes"},
      {failureOf<uint32_t>(messages({"06 01 05"})), "delta"},
      {failureOf<uint32_t>(messages({"06 00 fb 0100000000"})), "does not fit 32 bits"},
      {failureOf<uint32_t>(messages({"04 00 02"})), "unexpected value of type 2"},
      {failureOf<point>(messages({"00 00"})), "unexpected value of type 0"},
      {failureOf<point>(messages({"ff82 00"})), "type 65 is not defined"},
      {failureOf<point>(messages({"7d 05 01 00 00 00"})), "reserved"},
      {failureOf<point>(messages({"f8 ffffffffffffffff 05 01 00 00 00"})), "reserved"},
      {failureOf<point>(messages({timeType, timeType})), "defined twice"},
      {failureOf<point>(messages({timeType + " 00"})), "left over"},
      {failureOf<point>(messages({"ff81 00"})), "0 variants"},
      {failureOf<point>(messages({"ff81 03 02 f8 7fffffffffffffff 00"})), "EOF"},
      {failureOf<point>(messages({"ff81 03 02 01 01 01'x' 01 04 00 00 00", "ff82 00"})), "none of"},
      {failureOf<point>(messages({"ff81 03 02 01 01 01'X' 01 06 00 00 00", "ff82 00"})), "field X"},
      {failureOf<point>(messages({selfRecord, "ff82 03 00"})), "beyond"},
      {failureOf<point>(messages({selfRecord, "ff82 01 02 f8 ffffffffffffffff"})), "beyond"},
      {failureOf<point>(messages({selfRecord, "ff82 '" + std::string(1 << 20, '\2') + "'"})),
       "too deeply"},
      {failureOf<Time>(messages({"ff81 06 01 00 00 00", "ff82 00 00"})), "unexpected value"},
      {failureOf<Time>(messages({timeType, "ff82 00 00"})), "time of 0 bytes"},
      {failureOf<Time>(messages({timeType, "ff82 00 0f 02 0000000000000000 00000000 0000"})),
       "version 2"},
      {failureOf<Time>(messages({timeType, "ff82 00 0f 01 0000000000000000 3b9aca00 0000"})),
       "nanoseconds"},
  };
  for (const auto& [failure, expected] : cases) EXPECT_THAT(failure, HasSubstr(expected));
}

TEST(Stream, FirstErrorIsLatchedOnBothSides) {
  std::string stream;
  StreamWriter writer(stream);
  EXPECT_EQ(ErrorOf(writer.encode(std::optional<point>())), errAbsentReference);
  EXPECT_EQ(ErrorOf(writer.encode(1U)), errAbsentReference);
  EXPECT_EQ(stream, "");
  // Made is the one field here that can fail, since the empty Cursor is skipped as a zero. The old
  // writer would only repeat its latched error.
  EXPECT_FALSE(StreamWriter(stream).encode(drawing{.Made = Time(0, 0, Zone::Fixed(1))}));

  // The second message is a good uint32_t, so a reader without the latch would not return the
  // first error again.
  stream = messages({"04 00 02", "06 00 01"});
  StreamReader reader(stream);
  uint32_t count = 0;
  const Error first = ErrorOf(reader.decode(count));
  EXPECT_EQ(ErrorOf(reader.decode(count)), first);
}

}  // namespace
}  // namespace korvane::records
