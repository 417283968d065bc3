// An agent's answer: through to the client's summary, and as whole samples.

#include "client/answer.h"
#include "fuzz/fuzz.h"
#include "lib/cmdline.h"
#include "lib/proc_stats.h"
#include "lib/task_stats.h"
#include "records/stream_reader.h"

namespace korvane {
namespace {

struct discarder final : Writer {
  Result<> Write(std::string_view) override { return {}; }
};

template <class... Values>
void decodeAll(std::string_view stream) {
  records::StreamReader in(stream);
  std::tuple<Values...> values;
  (void)(in.decode(std::get<Values>(values)) && ...);
}

}  // namespace
}  // namespace korvane

void Fuzz(std::string_view input) {
  using namespace korvane;
  discarder nowhere;
  (void)printAnswer(input, nowhere);
  decodeAll<Time, CmdlineMap, uint32_t, ProcStatsMap, TaskStatsMap>(input);
}
