// korvane-client: fetches an agent's newest machine-wide samples and prints their distribution.

#include "client/answer.h"
#include "fernwire/raw/call.h"
#include "platform/output.h"
#include "program/interrupt.h"

namespace korvane {
namespace {

// The low 32 bits, little-endian. So -1 asks for all there is.
std::string countArgument(int64_t count) {
  std::string bytes;
  // The cast keeps the lowest 8 bits of each shifted value: 300 is 0x12C and becomes the bytes 2C
  // 01 00 00, while -1 becomes four bytes of FF.
  for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>(count >> shift);
  return bytes;
}

Result<> fetchAndPrint(fernwire::Channel& channel, std::string_view host, int64_t count) {
  // The 100 ms cover the whole call. cancel stays in scope until the answer has been printed.
  const auto [ctx, cancel] = fernwire::NewContext(100ms);
  const fernwire::raw::Answer answer =
      TRY(fernwire::raw::Call(ctx, channel, host, "korvane", "readSys", "", countArgument(count)));
  return printAnswer(answer.Arg3, Stdout());
}

[[noreturn]] void run(int argc, char** argv) {
  int64_t count = 300;
  std::string host = "127.0.0.1:1971";
  ProfilePaths profiles;
  FlagSet flags;
  flags.Declare("c", &count, "number of samples to summarize");
  flags.Declare("host", &host, "hostport to fetch samples from");
  profiles.Declare(flags);
  flags.ParseOrExit(argc, argv);
  // Must follow the parsing, which fills in the profile paths.
  StartProfilesAndInterruptWatcher(profiles, argv);

  const fernwire::ChannelPtr channel =
      OrFatal(fernwire::NewChannel("korvane"), "NewChannel failed: ");
  const Result<> done = fetchAndPrint(*channel, host, count);
  if (!done) PrintErrorLine("{}", Printable(done.error().Text()));
  // A failed fetch and an answer that cannot be decoded both end in status 2, after the error
  // line; whatever printAnswer had already written stays.
  Exit(done ? 0 : 2);
}

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) { korvane::run(argc, argv); }
