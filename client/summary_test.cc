/*
 * Checks the client's text from encoded answer to printed lines. answerOf builds a stream as an
 * agent would send it, printAnswer writes into a StringWriter, and both the output and the error
 * are compared whole. The number format is also tested on its own.
 */
#include "client/summary.h"

#include "client/answer.h"
#include "records/stream_writer.h"
#include "testing/testing.h"

namespace korvane {
namespace {

// Seconds since the start of year 1: 1,488,369,600 of Unix time plus 62,135,596,800.
constexpr int64_t noon = 63'623'966'400;  // 2017-03-01 12:00:00 UTC

Time at(int32_t milliseconds) { return {noon, milliseconds * 1'000'000, Zone::UTC()}; }

// Encodes the values from left to right, each by its static type. A count must therefore be
// unsigned, as in 4U, because printAnswer decodes a uint32_t.
std::string answerOf(const auto&... values) {
  std::string stream;
  records::StreamWriter writer(stream);
  (Must(writer.encode(values)), ...);
  return stream;
}

TEST(Summary, MeanTakesAnExponentOutsideItsPlainRange) {
  const std::pair<double, const char*> cases[] = {{0, "0"},
                                                  {20, "20"},
                                                  {1.0 / 3, "0.3333333333333333"},
                                                  {999999.5, "999999.5"},
                                                  {1e6, "1e+06"},
                                                  {1503232, "1.503232e+06"},
                                                  {0.0001, "0.0001"},
                                                  {0.00002, "2e-05"}};
  for (const auto& [mean, text] : cases) EXPECT_EQ(formatMean(mean), text);
}

TEST(Summary, AnAnswerBecomesSevenLines) {
  StringWriter out;
  // The first pair spans 400 ms, so its 37 user ticks are 18.5 per 200 ms and show as 19. The last
  // spans 200 ms and gives 10. The histogram reports 300 as 301 and 1500000 as 1507327, so the
  // expected figures are not exact differences.
  Must(printAnswer(
      answerOf(at(900), 4U, SystemStats{at(800), 70, 3, 1'500'000, 1300, 500'000'000},
               SystemStats{at(400), 33, 2, 1'500'000, 700, 4},
               SystemStats{at(400), 30, 2, 1'500'000, 700, 4},  // no time between these two
               SystemStats{at(200), 20, 0, 0, 600, 5}),
      out));
  EXPECT_EQ(out.written,
            "Recv time: 2017-03-01 12:00:00.9 +0000 UTC\n"
            "need to decode 4 samples <nil>\n"
            "Idle:  100 301 200.5 100 301 301\n"
            "Usr:  10 19 14.5 10 19 19\n"
            "Sys:  0 1507327 751616 0 1507327 1507327\n"
            "Nice:  1 2 1.5 1 2 2\n"
            "IOWait:  0 0 0 0 0 0\n");
  EXPECT_THAT(summarize({}), testing::StartsWith("Idle:  0 0 0 0 0 0\nUsr:  0 0 0 0 0 0\n"));
}

TEST(Summary, IsLeftOutWhenAnythingCannotBeDecoded) {
  const std::string time = "Recv time: 2017-03-01 12:00:00 +0000 UTC\n";
  // With no bytes both reads fail, and the error names the time, which is checked first. A signed
  // count is refused and stays 0. The huge count comes with one reading, so the second fails at
  // once.
  const struct {
    std::string answer, printed, error;
  } cases[] = {
      {"", "Recv time: 0001-01-01 00:00:00 +0000 UTC\nneed to decode 0 samples EOF\n",
       "cannot decode the answer's time: EOF"},
      {answerOf(at(0), -1), time + "need to decode 0 samples unexpected value of type 2\n",
       "cannot decode the answer's count: unexpected value of type 2"},
      {answerOf(at(0), ~0U, SystemStats()), time + "need to decode 4294967295 samples <nil>\n",
       "cannot decode sample 2 of 4294967295: EOF"},
  };
  for (const auto& [answer, printed, error] : cases) {
    StringWriter out;
    EXPECT_EQ(ErrorOf(printAnswer(answer, out)).Text(), error);
    EXPECT_EQ(out.written, printed);
  }
}

}  // namespace
}  // namespace korvane
