/*
 * Calls the handler directly, with no channel, and decodes its answers with a stream reader. The
 * fixture fills a ring and a table of names, and gives the handler a budget that counts answers of
 * every size. The tests cover the order of the records, the memory an answer holds, and the ways a
 * call can fail.
 */
#include "agent/service.h"

#include "lib/testing/names.h"
#include "records/stream_reader.h"
#include "testing/testing.h"

namespace korvane {
namespace {

// The stream is read in sequence, so callers must name the types in the order in which the handler
// encoded them.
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
    // The long command line makes the names outweigh the samples, so an estimate that left out
    // their held bytes would fall short. It is written first, because updateCmdline has the file
    // read.
    root.Write("7/cmdline", "/bin/seven " + std::string(10'000, 'x'));
    names.updateCmdline(7, "seven");
    names.updateCmdline(8, "eight");
    names.AwaitCmdlines();
  }

  // The output is kept before TRY can return, so `printed` is set for failed calls too. Only the
  // bytes are handed on; the answer and its lease end here.
  Result<std::string> ask(const char* method, const char* count, const Context& ctx = {}) {
    testing::internal::CaptureStdout();
    const auto answer = handler.Handle(ctx, {.Method = method, .Arg3 = Hex(count)});
    printed = testing::internal::GetCapturedStdout();
    return TRY(answer).Arg3;
  }

  static constexpr size_t budgetBytes = 1 << 20;

  const TempDir root;
  SampleRing ring{10};
  ProcessNames names{ProcFs(root.Path()), {.patience = Patience}};
  AnswerBudget budget{budgetBytes, /*small=*/0};
  // Declared after the ring, names and budget that it refers to, and so destroyed before them.
  rawHandler handler{ring, names, budget};
  std::string printed;
};

TEST_F(Service, ReadSysGivesWhatThereIsNewestFirst) {
  // The count is little-endian: 0x80000100 is 2147483904. Its top byte would spoil the sum if it
  // were widened as a signed char. What follows the fourth byte is ignored.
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
  EXPECT_EQ(next<CmdlineMap>(in), CopyOf(names.Snapshot()));
  EXPECT_EQ(next<uint32_t>(in), 2U);
  for (const SamplePtr& sample : ring.readSamples(2)) {
    EXPECT_EQ(*next<ProcStatsMap>(in).begin(), *sample->Proc.begin());
    EXPECT_EQ(*next<TaskStatsMap>(in).begin(), *sample->Task.begin());
    EXPECT_EQ(next<SystemStats>(in), sample->Sys);
  }
}

TEST_F(Service, AnAnswerCountsAgainstTheBudgetUntilItIsDropped) {
  const auto [expired, cancel] = Context().WithTimeout(0s);
  for (const char* method : {"readSys", "readSamples"}) {
    // Not through ask, which would drop the lease with the answer.
    const auto answer = Must(handler.Handle({}, {.Method = method, .Arg3 = Hex("03 00 00 00")}));
    // Refused only if at least as many bytes are reserved as the answer has. For 500 bytes it asks
    // for 1,048,077, which fits beside 499 but not beside 500.
    EXPECT_FALSE(budget.Reserve(expired, budgetBytes - answer.Arg3.size() + 1)) << method;
  }
  EXPECT_TRUE(budget.Reserve(expired, budgetBytes));
}

TEST_F(Service, FailsWhatItCannotAnswer) {
  EXPECT_EQ(ErrorOf(ask("status", "")).Text(), "unhandled: (status)");

  const auto [expired, cancel] = Context().WithTimeout(0s);
  for (const char* method : {"readSys", "readSamples"}) {
    EXPECT_THAT(ErrorOf(ask(method, "01 00 00")).Text(), testing::HasSubstr("needs 4 bytes"));
    // With no samples to encode, the check made for each sample cannot notice the ended context;
    // it has to stop the call earlier. Handle then turns the error into an empty answer, so Must
    // passes.
    EXPECT_EQ(Must(ask(method, "00 00 00 00", expired)), "") << "it was encoded all the same";
  }

  // This one is now the newest and has no Sys, so a count of 2 meets it first.
  ring.writeSample(std::make_shared<sampleBatch>());
  for (const char* method : {"readSys", "readSamples"}) {
    EXPECT_THAT(ErrorOf(ask(method, "02 00 00 00")).Text(),
                testing::HasSubstr("no machine-wide record"));
  }
}

}  // namespace
}  // namespace korvane
