// The statistics records as callers meet them in a record stream.

#include <thread>

#include "lib/cmdline.h"
#include "lib/proc_stats.h"
#include "lib/system_stats.h"
#include "lib/task_stats.h"
#include "records/stream_writer.h"
#include "testing/testing.h"

namespace korvane {
namespace {

using records::StreamWriter;
using records::TypeRegistry;

// Each call has its own writer and yields a complete stream, while the numbers in `types` carry
// over from call to call. The fold encodes the values from left to right.
std::string streamOf(TypeRegistry& types, const auto&... values) {
  std::string stream;
  StreamWriter writer(stream, types);
  (Must(writer.encode(values)), ...);
  return stream;
}

TEST(Payload, MachineWideAnswerHasItsExactBytes) {
  // Both times below are in the local zone, so pinning it keeps their last two bytes, the offset,
  // at zero.
  const ScopedTimeZone zone("UTC0");
  const Time now(63'623'966'400, 500'000'000, Zone::Local());
  const SystemStats record{
      .CaptureTime = Time(63'623'966'399, 800'000'000, Zone::Local()), .Usr = 1234, .Idle = 999};

  // Time has number 65. Its definition carries that negated, as ff81, and its value as ff82. Then
  // 0ed048aec0 is 63'623'966'400 seconds and 1dcd6500 is 500'000'000 nanoseconds.
  const std::string time =
      Hex("10 ff81 05 01 01 04'Time' 01 ff82 00 00 00"
          "13 ff82 00 0f 01 0000000ed048aec0 1dcd6500 0000");
  const std::string definition = Hex(
      "ffc7 ff83 03 01 01 0b'SystemStats' 01 ff84 00 01 0f"
      "01 0b'CaptureTime' 01 ff82 00  01 03'Usr' 01 06 00  01 04'Nice' 01 06 00  01 03'Sys' 01 06 "
      "00"
      "01 04'Idle' 01 06 00  01 06'Iowait' 01 06 00  01 03'Irq' 01 06 00  01 07'Softirq' 01 06 00"
      "01 05'Steal' 01 06 00  01 05'Guest' 01 06 00  01 09'GuestNice' 01 06 00  01 04'Ctxt' 01 06 "
      "00"
      "01 0a'ProcsTotal' 01 06 00  01 0c'ProcsRunning' 01 06 00  01 0c'ProcsBlocked' 01 06 00  00 "
      "00");
  // Zero fields are left out, and each field sent follows its distance from the last one. So 03
  // steps from Usr over Nice and Sys to Idle, whose 999 is 03e7.
  const std::string value =
      Hex("1c ff84 01 0f 01 0000000ed048aebf 2faf0800 0000 01 fe04d2 03 fe03e7 00");

  TypeRegistry types;
  const std::string one = streamOf(types, now, 1U, record);
  EXPECT_EQ(one, time + Hex("03 06 00 01") + definition + value);
  // 37 bytes for the time, 4 for the count, 201 for the definition and 29 for the value.
  EXPECT_EQ(one.size(), 271U);
  const std::string none = streamOf(types, now, 0U);
  EXPECT_EQ(none, time + Hex("03 06 00 00"));
  EXPECT_EQ(none.size(), 41U);
}

TEST(Payload, NameTableHasItsExactBytes) {
  TypeRegistry types;
  // Takes 65. The map then gets 68, after Cmdline with 66 and its list of strings with 67,
  // although its own definition is sent first.
  types.NumberOf<Time>();
  EXPECT_EQ(
      streamOf(types, CmdlineMap{{{7, {{"a", ""}, "b"}}}}),
      Hex("1b ff87 04 01 01 0a'CmdlineMap' 01 ff88 00 01 04 01 ff84 00 00"
          "24 ff83 03 01 02 ff84 00 01 02 01 05'Parts' 01 ff86 00 01 08'Friendly' 01 0c 00 00 00"
          "16 ff85 02 01 01 08'[]string' 01 ff86 00 01 0c 00 00"
          "0e ff88 00 01 0e 01 02 01'a' 00 01 01'b' 00"));
}

// Asking for a number assigns one if the type has none. A braced list is evaluated from left to
// right, so such types are numbered in this order.
std::vector<int64_t> numbers(TypeRegistry& types) {
  return {types.NumberOf<Time>(),         types.NumberOf<SystemStats>(),
          types.NumberOf<Cmdline>(),      types.NumberOf<std::vector<std::string>>(),
          types.NumberOf<CmdlineMap>(),   types.NumberOf<ProcStats>(),
          types.NumberOf<ProcStatsMap>(), types.NumberOf<TaskStats>(),
          types.NumberOf<TaskStatsMap>()};
}

std::string wholeSample(TypeRegistry& types) {
  return streamOf(types, Time(), CmdlineMap(), 1U, ProcStatsMap(), TaskStatsMap(), SystemStats());
}

TEST(Payload, NumbersFollowTheFirstAnswerAlsoWhenManyAreEncodedAtOnce) {
  TypeRegistry systemFirst, samplesFirst;
  // SystemStats directly follows Time here and gets 66. In a whole sample it comes last and gets
  // 73.
  streamOf(systemFirst, Time(), 1U, SystemStats());
  wholeSample(systemFirst);
  EXPECT_THAT(numbers(systemFirst), testing::ElementsAre(65, 66, 67, 68, 69, 70, 71, 72, 73));

  std::array<std::string, 8> answers;
  {
    // A jthread joins when destroyed, so the end of this block waits for all eight encoders before
    // their answers are read.
    std::vector<std::jthread> encoders;
    encoders.reserve(answers.size());
    for (std::string& answer : answers) {
      encoders.emplace_back([&] { answer = wholeSample(samplesFirst); });
    }
  }
  EXPECT_THAT(numbers(samplesFirst), testing::ElementsAre(65, 73, 66, 67, 68, 69, 70, 71, 72));
  EXPECT_THAT(answers, testing::Each(answers[0]));
}

}  // namespace
}  // namespace korvane
