/*
 * Reads a time, a count and that many readings from one stream, in that order, and hands the
 * readings to summarize. The first two lines are written before either result is checked, so they
 * appear even when decoding fails.
 */
#include "client/answer.h"

#include <vector>

#include "client/summary.h"
#include "records/stream_reader.h"

namespace korvane {

Result<> printAnswer(std::string_view answer, Writer& out) {
  records::StreamReader in(answer);
  Time when;
  uint32_t recvCount = 0;
  const Result<> timeRead = in.decode(when);
  const Result<> countRead = in.decode(recvCount);
  TRY(out.Write(
      fmt::format("Recv time: {}\nneed to decode {} samples {}\n", when, recvCount, countRead)));
  if (!timeRead) return Errorf("cannot decode the answer's time: {}", timeRead);
  if (!countRead) return Errorf("cannot decode the answer's count: {}", countRead);

  // It grows with the records that are there, whatever count was announced.
  std::vector<SystemStats> list;
  while (list.size() < recvCount) {
    // The element is added before it is decoded, so on failure list.size() is already the 1-based
    // number of the bad sample.
    if (const Result<> read = in.decode(list.emplace_back()); !read) {
      return Errorf("cannot decode sample {} of {}: {}", list.size(), recvCount, read);
    }
  }
  return out.Write(summarize(list));
}

}  // namespace korvane
