/*
 * Checks that arguments cut into fragments by a fragmentingWriter come back whole from a
 * fragmentingReader, and that damage, misuse and failed transport end in a latched error. A loop
 * stands in for the connection: finished fragments become payload strings in a queue, which the
 * reader takes from the front. Some tests compare that queue with exact bytes, some fill it from
 * hex, and round trips do neither but compare the arguments. The loop also records the callbacks
 * in order and counts the frames still out of the pool.
 */
#include <deque>

#include <nlohmann/json.hpp>

#include "fernwire/testing/doubles.h"
#include "fernwire/wire/arg_helpers.h"
#include "fernwire/wire/fragmenting_reader.h"
#include "fernwire/wire/fragmenting_writer.h"
#include "testing/testing.h"

namespace korvane::fernwire {
namespace {

using testing::ElementsAre;

using hexes = std::vector<const char*>;

constexpr Sentinel errDry{"no fragment is waiting"};

// A writer and a reader joined by a list of fragment payloads. No fragment has a head.
struct loop final : fragmentSender, fragmentReceiver {
  // `room` is what a fragment has for its chunks.
  explicit loop(ChecksumType type = ChecksumTypeNone, size_t room = 65'000)
      : room(room), writer(std::in_place, *this, Checksum(type)), reader(std::in_place, *this) {}
  explicit loop(const hexes& hexPayloads) : loop() {
    for (const char* hex : hexPayloads) payloads.push_back(Hex(hex));
  }
  // Writer and reader may each still hold a frame, so they must go before the count can show a
  // leak.
  ~loop() {
    writer.reset();
    reader.reset();
    EXPECT_EQ(pool.outstanding, 0);
  }

  // Builds a normal fragment, then wraps its buffer again so that only `room` bytes are left for
  // chunks. Wrapping starts over at the first byte, so the flags, type and checksum are stepped
  // over a second time. With CRC-32, `used` is 1 + 1 + 4 = 6, and a room of 9 ends the buffer
  // after 15 bytes.
  Result<writableFragment> newFragment(bool, const Checksum& checksum) override {
    writableFragment fragment = TRY(beginFragment(pool.Get(), 1, callReqContinue(), checksum));
    const size_t used = fragment.contents.BytesWritten();
    fragment.contents.Wrap(fragment.frame->Payload().first(used + room));
    fragment.contents.DeferBytes(used - checksum.Size() - 1);
    fragment.contents.WriteSingleByte(std::to_underlying(checksum.TypeCode()));
    fragment.contents.DeferBytes(checksum.Size());
    return fragment;
  }

  Result<> flushFragment(FramePtr finished, bool) override {
    payloads.emplace_back(finished->SizedPayload());
    return flushed;
  }

  Result<readableFragment> recvNextFragment(bool) override {
    if (payloads.empty()) return whenDry;
    FramePtr frame = pool.Get();
    frame->Header.SetPayloadSize(
        payloads.front().copy(frame->Payload().data(), framePayloadCapacity));
    payloads.pop_front();
    callReqContinue head;
    return parseInboundFragment(std::move(frame), head);
  }

  void doneSending() override { events.emplace_back("sent"); }
  void sendingFailed(const Error&) override { events.emplace_back("sending failed"); }
  void doneReading(const Result<>& outcome) override {
    events.push_back(fmt::format("read {}", outcome));
  }
  void readingFailed(const Error&) override { events.emplace_back("reading failed"); }

  void Write(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
      Must(ArgWriteHelper(writer->ArgWriter(&arg == &args.back())).Write(arg));
    }
  }

  Result<std::vector<std::string>> Read(size_t count) {
    std::vector<std::string> args(count);
    for (std::string& arg : args) {
      TRY(ArgReadHelper(reader->ArgReader(&arg == &args.back())).Read(arg));
    }
    return args;
  }

  // Takes exactly as many bytes as it is told, and so never sees the argument's end.
  Result<> ReadExactly(size_t size, bool last) {
    std::string arg(size, '\0');
    TRY(ReadFull(*TRY(reader->ArgReader(last)), arg));
    return reader->Close();
  }

  size_t room;
  CountingPool pool;
  std::deque<std::string> payloads;
  Error whenDry = errDry;
  Result<> flushed;
  std::vector<std::string> events;
  std::optional<fragmentingWriter> writer;
  std::optional<fragmentingReader> reader;
};

TEST(Arguments, FragmentsHaveTheirExactBytes) {
  loop empty;
  empty.Write({"", "", ""});
  EXPECT_THAT(empty.payloads, ElementsAre(Hex("00 00 0000 0000 0000")));

  // The checksum runs on over arguments and fragments: these are those of "12345" and "123456789".
  loop running(ChecksumTypeCrc32, 9);
  // A room of 9 takes 2 + 4 bytes for "1234", and the 3 left are enough for a length and the "5".
  // The other four bytes go to a second fragment, and only the first has the flag for more.
  running.Write({"1234", "56789"});
  EXPECT_THAT(running.payloads, ElementsAre(Hex("01 01 cbf53a1c 0004'1234' 0001'5'"),
                                            Hex("00 01 cbf43926 0004'6789'")));

  loop noRoomLeft(ChecksumTypeNone, 8);
  // After "abcd" 2 of the 8 bytes are left, too few to begin an argument, so its end moves on as
  // the empty chunk that opens the second fragment.
  noRoomLeft.Write({"abcd", "e"});
  EXPECT_THAT(noRoomLeft.payloads, ElementsAre(Hex("01 00 0004'abcd'"), Hex("00 00 0000 0001'e'")));
}

TEST(Arguments, SurviveEveryPositionOfAFragmentBoundary) {
  const std::string_view letters = "abcdefghijklmnopqrstuvwxyz";
  for (const ChecksumType type :
       {ChecksumTypeNone, ChecksumTypeCrc32, ChecksumTypeUnsupported, ChecksumTypeCrc32C}) {
    // The digits of `sizes` in base 12 are the three lengths, each from 0 to 11: 157 gives 1, 1
    // and 1. With 7 bytes of room a chunk holds at most 5, so boundaries fall inside, between and
    // right at the end of arguments.
    for (size_t sizes = 0; sizes < size_t{12} * 12 * 12; ++sizes) {
      const std::vector<std::string> args = {std::string(letters.substr(0, sizes % 12)),
                                             std::string(letters.substr(5, sizes / 12 % 12)),
                                             std::string(letters.substr(10, sizes / 144))};
      loop toTheEnd(type, 7), exactly;
      toTheEnd.Write(args);
      exactly.payloads = toTheEnd.payloads;
      ASSERT_EQ(Must(toTheEnd.Read(3)), args);
      ASSERT_THAT(toTheEnd.events, ElementsAre("sent", "read <nil>"));
      ASSERT_EQ(toTheEnd.pool.outstanding, 0);
      for (size_t i = 0; i < 3; ++i) Must(exactly.ReadExactly(args[i].size(), i == 2));
    }
  }
}

TEST(Arguments, AReadFillsItsBufferUpToTheArgumentsEndOrAFailure) {
  loop l(hexes{"01 00 0002'ab'", "01 00 0002'cd'", "01 00 0001'e' 0001'f'", "01 00 0001'g'"});
  const auto read = [&] {
    std::string buffer(3, '\0');
    const Result<size_t> count = l.reader->Read(buffer);
    return count ? buffer.substr(0, *count) : count.error().Text();
  };
  Must(l.reader->BeginArgument(false));
  // The second read crosses into the third fragment for "e" and stops there, because a chunk that
  // another one follows in its fragment ends the argument.
  for (const char* expected : {"abc", "de", "EOF"}) EXPECT_EQ(read(), expected);
  Must(l.reader->Close());
  Must(l.reader->BeginArgument(true));
  // The failure to get a fifth fragment is held back until "f" and "g" have been handed out.
  for (const char* expected : {"fg", "no fragment is waiting"}) EXPECT_EQ(read(), expected);
}

TEST(Arguments, MalformedFragmentsAreRefused) {
  // Type 2 carries four bytes, but the local sum for it is empty, so even zeros mismatch. The last
  // three cases are well formed, but have too few chunks, too many, or a promise of more for the
  // two arguments read.
  const std::pair<hexes, Error> cases[] = {
      {{""}, typed::ErrEOF},
      {{"00 03 0000"}, typed::ErrEOF},
      {{"00 00 0000 00"}, typed::ErrEOF},
      {{"00 04 0000 0000"}, errUnknownChecksumType},
      {{"00 00"}, errFragmentWithoutChunks},
      {{"00 00 0000 0002'a'"}, errChunkExceedsFragmentSize},
      {{"00 03 00000001 0000 0000"}, errMismatchedChecksums},
      {{"00 02 00000000 0000 0000"}, errMismatchedChecksums},
      {{"01 00 0000", "00 01 00000000 0000 0000"}, errMismatchedChecksumTypes},
      {{"00 00 0000"}, errNoMoreFragments},
      {{"00 00 0000 0000 0000"}, errExpectedMoreArguments},
      {{"01 00 0000 0000"}, errDry},
  };
  for (const auto& [payloads, error] : cases) {
    loop l(payloads);
    EXPECT_EQ(ErrorOf(l.Read(2)), error);
    EXPECT_EQ(ErrorOf(l.reader->Close()), error);
    EXPECT_THAT(l.events, ElementsAre("reading failed"));
    // The reader is still alive here: the failure itself gave the frame back.
    EXPECT_EQ(l.pool.outstanding, 0);
  }
}

TEST(Arguments, NoDamageToAFragmentGoesUnnoticed) {
  const std::vector<std::string> args = {"first", "second", "third"};
  loop original(ChecksumTypeCrc32C);
  original.Write(args);
  const std::string& payload = original.payloads.front();
  for (size_t at = 0; at < payload.size(); ++at) {
    loop cut, flipped;
    cut.payloads = {payload.substr(0, at)};
    flipped.payloads = {payload};
    // Flipping bit 0 of the flags leaves the checksum right, but promises a fragment that never
    // comes. In the type it turns 3 into 2, which never matches.
    flipped.payloads[0][at] ^= 1;
    EXPECT_FALSE(cut.Read(3)) << at;
    EXPECT_FALSE(flipped.Read(3)) << at;
  }
}

TEST(Arguments, UnreadBytesNeverSlipIntoTheNextArgument) {
  EXPECT_EQ(ErrorOf(loop(hexes{"00 00 0002'ab' 0000"}).ReadExactly(1, false)),
            errMoreDataInArgument);
  // The middle fragment has an empty chunk and the flag for more, so Close must go on past it to
  // find the "b".
  EXPECT_EQ(
      ErrorOf(
          loop(hexes{"01 00 0001'a'", "01 00 0000", "00 00 0001'b' 0000"}).ReadExactly(1, false)),
      errMoreDataInArgument);
  EXPECT_EQ(ErrorOf(loop(hexes{"01 00 0001'a'", "00 00 0001'b'"}).ReadExactly(1, true)),
            errExpectedMoreArguments);
}

TEST(Arguments, AnErrorFrameEndsTheMessage) {
  errorMessage busy;
  busy.errCode = ErrCodeBusy;
  busy.message = "server busy";
  loop l(hexes{"01 00 0001'a'"});
  // The peer's error frame arrives where a second fragment was due. It counts as the end of the
  // message, so the event is doneReading with the error, not readingFailed.
  l.whenDry = Error::Make<errorMessage>(busy);

  std::string partial;
  EXPECT_EQ(ErrorOf(ArgReadHelper(l.reader->ArgReader(true)).Read(partial)), ErrServerBusy);
  EXPECT_EQ(partial, "a");
  EXPECT_THAT(l.events, ElementsAre("read fernwire error ErrCodeBusy: server busy"));
}

TEST(Arguments, AFragmentThatCannotBeSentFailsTheMessage) {
  // With 8 bytes of room a chunk holds 6. "last" fits, so the failed flush is that of the final
  // fragment and doneSending is still called; the 12 bytes of "not the last" fail at an earlier
  // one.
  for (const auto& [arg, event] : {std::pair{"last", "sent"}, {"not the last", "sending failed"}}) {
    loop l(ChecksumTypeNone, 8);
    l.flushed = ErrTimeout;
    EXPECT_EQ(ErrorOf(ArgWriteHelper(l.writer->ArgWriter(true)).Write(arg)), ErrTimeout);
    EXPECT_THAT(l.events, ElementsAre(event));
  }
}

TEST(Arguments, MisuseIsRefusedAndLatched) {
  // Steps: Begin, begin the Last, Close, Transfer a byte.
  const struct {
    std::string_view steps;
    Error writing, reading;
  } cases[] = {{"T", errNotWritingArgument, errNotReadingArgument},
               {"BCC", errNotWritingArgument, errNotReadingArgument},
               {"BB", errAlreadyWritingArgument, errAlreadyReadingArgument},
               {"BCLCB", errComplete, errComplete}};
  for (const auto& [steps, writing, reading] : cases) {
    loop l(hexes{"00 00 0000 0000"});
    std::string byte = "x";
    for (const char step : steps) {
      if (step == 'T') (void)l.writer->Write(byte), (void)l.reader->Read(byte);
      if (step == 'C') (void)l.writer->Close(), (void)l.reader->Close();
      if (step == 'B' || step == 'L') {
        (void)l.writer->BeginArgument(step == 'L'), (void)l.reader->BeginArgument(step == 'L');
      }
    }
    // The results above are dropped because the first error is latched: this call gives it back,
    // whatever it would have said itself.
    EXPECT_EQ(ErrorOf(l.writer->BeginArgument(true)), writing) << steps;
    EXPECT_EQ(ErrorOf(l.reader->BeginArgument(true)), reading) << steps;
  }
  EXPECT_EQ(ErrorOf(loop(ChecksumTypeNone, 2).writer->BeginArgument(true)).Text(),
            "attempting to begin an argument in a fragment with only 2 bytes available");
}

Result<nlohmann::json> readJSON(const std::string& text) {
  loop l;
  l.Write({text});
  nlohmann::json value = "untouched";
  TRY(ArgReadHelper(l.reader->ArgReader(true)).ReadJSON(value));
  return value;
}

std::string writeJSON(const nlohmann::ordered_json& value) {
  loop l;
  Must(ArgWriteHelper(l.writer->ArgWriter(true)).WriteJSON(value));
  return Must(l.Read(1))[0];
}

TEST(ArgumentJSON, WhatIsWrittenIsReadAtAnyLength) {
  EXPECT_EQ(writeJSON(5), "5\n");
  EXPECT_EQ(writeJSON("a\xff"), "\"a\uFFFD\"\n");
  // The JSON text is 5 bytes longer than `size`, with two quotes, an escaped quote and a newline.
  // So around 65'000 it goes from 64'997 bytes to 65'012, past the 64'998 that one fragment's
  // chunk can hold.
  for (const size_t around : {4096, 8192, 65'000}) {
    for (size_t size = around - 8; size < around + 8; ++size) {
      const std::string text = '"' + std::string(size, '[');
      EXPECT_EQ(Must(readJSON(writeJSON(text))), text);
    }
  }
}

TEST(ArgumentJSON, BadInputIsAnError) {
  // An empty argument is no error and leaves the value alone.
  EXPECT_EQ(Must(readJSON("")), "untouched");
  EXPECT_EQ(ErrorOf(readJSON("{} 1")), errMoreDataInArgument);
  // The last text is balanced, so its depth of 50'000 alone gets it refused; the row of opening
  // brackets before it spans several fragments.
  for (const std::string& text :
       {std::string("{"), std::string("1e999"), Hex("'{}' 00 'junk'"), std::string("\"\xff\""),
        std::string(1 << 20, '['), std::string(50'000, '[') + std::string(50'000, ']')}) {
    EXPECT_FALSE(readJSON(text));
  }
}

}  // namespace
}  // namespace korvane::fernwire
