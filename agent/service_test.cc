#include "agent/service.h"

#include "records/stream_reader.h"
#include "testing/testing.h"

namespace korvane {
namespace {

template <class T>
T next(records::StreamReader& in) {
  T value{};
  Must(in.decode(value));
  return value;
}

// A ring of three samples, numbered from 1 in every table.
class Service : public testing::Test {
 protected:
  Service() {
    for (const uint64_t n : {1, 2, 3}) {
      sampleBatch sample{.Sys = SystemStats{.Usr = n}};
      sample.Proc.emplace(7, {.Comm = "seven", .Utime = n, .Nice = -5});
      sample.Task.emplace(7, {.Nvcsw = n});
      ring.writeSample(std::make_shared<sampleBatch>(sample));
    }
    names.Lock()->emplace(7, Cmdline{{"/bin/seven", "-x"}, "seven"});
  }

  Result<std::string> ask(const char* method, const char* count, const Context& ctx = {}) {
    testing::internal::CaptureStdout();
    const auto answer = handler.Handle(ctx, {.Method = method, .Arg3 = Hex(count)});
    printed = testing::internal::GetCapturedStdout();
    return TRY(answer).Arg3;
  }

  SampleRing ring{10};
  ProcessNames names;
  rawHandler handler{ring, names};
  std::string printed;
};

TEST_F(Service, ReadSysGivesWhatThereIsNewestFirst) {
  const std::string answer = Must(ask("readSys", "00 01 00 80 'ignored'"));
  EXPECT_EQ(printed,
            "About to encode 2147483904 sys samples\nSending response with 3 sys samples\n");

  records::StreamReader in(answer);
  EXPECT_LT(Time::Now() - next<Time>(in), Patience);
  EXPECT_EQ(next<uint32_t>(in), 3U);
  for (const uint64_t n : {3, 2, 1}) EXPECT_EQ(next<SystemStats>(in), SystemStats{.Usr = n});
  uint32_t more = 0;
  EXPECT_EQ(ErrorOf(in.decode(more)), ErrEndOfStream);
}

TEST_F(Service, ReadSamplesGivesTheNamesAndWholeSamples) {
  const std::string answer = Must(ask("readSamples", "02 00 00 00"));
  EXPECT_EQ(printed, "Sending response with 2 samples\n");

  records::StreamReader in(answer);
  next<Time>(in);
  EXPECT_EQ(next<CmdlineMap>(in), *names.Lock());
  EXPECT_EQ(next<uint32_t>(in), 2U);
  for (const SamplePtr& sample : ring.readSamples(2)) {
    EXPECT_EQ(*next<ProcStatsMap>(in).begin(), *sample->Proc.begin());
    EXPECT_EQ(*next<TaskStatsMap>(in).begin(), *sample->Task.begin());
    EXPECT_EQ(next<SystemStats>(in), sample->Sys);
  }
}

TEST_F(Service, FailsWhatItCannotAnswer) {
  EXPECT_EQ(ErrorOf(ask("status", "")).Text(), "unhandled: (status)");

  const auto [expired, cancel] = Context().WithTimeout(0s);
  for (const char* method : {"readSys", "readSamples"}) {
    EXPECT_THAT(ErrorOf(ask(method, "01 00 00")).Text(), testing::HasSubstr("needs 4 bytes"));
    EXPECT_EQ(Must(ask(method, "01 00 00 00", expired)), "") << "the encoder did not stop";
  }

  ring.writeSample(std::make_shared<sampleBatch>());
  for (const char* method : {"readSys", "readSamples"}) {
    EXPECT_THAT(ErrorOf(ask(method, "02 00 00 00")).Text(),
                testing::HasSubstr("no machine-wide record"));
  }
}

}  // namespace
}  // namespace korvane
