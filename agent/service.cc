#include "agent/service.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

#include "fernwire/channel.h"
#include "platform/output.h"
#include "platform/process.h"
#include "records/stream_writer.h"

namespace korvane {
namespace {

using fernwire::raw::Res;

constexpr Sentinel errNoSystemRecord{"a sample has no machine-wide record"};

// Generous sizes on the wire, by which an answer's memory is reserved.
constexpr size_t bytesPerStream = 2048;  // the time, the count and the definitions of types
constexpr size_t bytesPerSystemRecord = 128;
constexpr size_t bytesPerProcess = 192;
constexpr size_t bytesPerName = 96;  // besides its command line

Result<uint32_t> parseCount(std::string_view bytes) {
  if (bytes.size() < 4) return Errorf("the sample count needs 4 bytes, but has {}", bytes.size());
  uint32_t count = 0;
  for (int i = 0; i < 4; ++i) count |= uint32_t{static_cast<uint8_t>(bytes[i])} << (8 * i);
  return count;
}

Result<> checkEncodable(const Context& ctx, const sampleBatch& sample) {
  if (const auto ended = fernwire::contextError(ctx)) return *ended;
  if (!sample.Sys) return errNoSystemRecord;
  return {};
}

// Without them, idle connections alone could take every descriptor, and the sampler's next listing
// of /proc would be fatal.
fernwire::ChannelOptions limits() {
  constexpr uint64_t keptForSampler = 32;
  constexpr uint64_t keptForListener = 2;  // its own, and one connection being turned away
  const uint64_t spare = SpareDescriptors();
  const uint64_t forConnections = spare - std::min(spare, keptForSampler + keptForListener);
  return {.DefaultConnectionOptions = {.SendBufferSize = 32},  // 2 MiB for a peer that never reads
          .MaxInboundConnections = std::clamp<uint64_t>(forConnections, 1, 256),
          .MaxInboundCalls = 256,
          .MaxRequestBytes = 1 << 20,
          .MaxInboundStall = 12s};  // a vanished caller is given up after twice this at most
}

}  // namespace

Result<Res> rawHandler::Handle(const Context& ctx, const fernwire::raw::Args& args) {
  const bool systemOnly = args.Method == "readSys";
  if (!systemOnly && args.Method != "readSamples") return Errorf("unhandled: ({})", args.Method);

  Result<Res> answer = systemOnly ? encodeSys(ctx, args.Arg3) : encodeSamples(ctx, args.Arg3);
  // A call that is over gets no error frame. Writing any answer to it fails at once, and that
  // brings the real reason to OnError.
  if (!answer && ctx.Err()) return Res();
  return answer;
}

void rawHandler::OnError(const Context&, const Error& error) {
  // The call may have given back its permit, and then nothing else limits the threads that a slow
  // log would gather here.
  const std::optional<Quota::Permit> permit = logging_.TryTake();
  if (!permit) return;

  // The text may be a peer's own, of any content and length.
  constexpr size_t longest = 1000;
  Log("OnError: {}", Printable(error.Text().substr(0, longest)));
}

size_t rawHandler::sizeOfSys(const contents& c) {
  return bytesPerStream + c.samples.size() * bytesPerSystemRecord;
}

size_t rawHandler::sizeOfSamples(const contents& c) {
  size_t size = sizeOfSys(c) + c.names.size() * bytesPerName + c.names.HeldBytes();
  for (const SamplePtr& sample : c.samples) size += sample->Proc.size() * bytesPerProcess;
  return size;
}

Result<rawHandler::contents> rawHandler::gather(const Context& ctx, method& called,
                                                uint32_t count) const {
  Turnstile::Turn turn = called.encoding.Enter(ctx);
  if (!turn) return *fernwire::contextError(ctx);
  // In this order, every process in the samples has its name.
  return contents{ring_.readSamples(count), cmdNames_.Snapshot(), std::move(turn)};
}

Result<rawHandler::contents> rawHandler::makeRoom(const Context& ctx, method& called,
                                                  uint32_t count, Res& answer) {
  for (;;) {
    // Samples kept during the wait would outlive their place in the ring.
    const size_t estimate = called.sizeOf(TRY(gather(ctx, called, count)));
    AnswerBudget::Lease lease = TRY(budget_.Reserve(ctx, estimate));
    contents current = TRY(gather(ctx, called, count));
    const size_t size = called.sizeOf(current);
    if (size > estimate + estimate / 4) continue;  // it grew during the wait
    answer.Retained = std::move(lease);
    answer.Arg3.reserve(size);
    return current;
  }
}

Result<Res> rawHandler::encodeSys(const Context& ctx, std::string_view countBytes) {
  const uint32_t count = TRY(parseCount(countBytes));
  PrintLine("About to encode {} sys samples", count);
  Res answer;
  const auto [samples, names, turn] = TRY(makeRoom(ctx, readSys_, count, answer));

  records::StreamWriter out(answer.Arg3);
  TRY(out.encode(Time::Now()));
  PrintLine("Sending response with {} sys samples", samples.size());
  TRY(out.encode(samples.size()));
  for (const SamplePtr& sample : samples) {
    TRY(checkEncodable(ctx, *sample));
    TRY(out.encode(sample->Sys));
  }
  return answer;
}

Result<Res> rawHandler::encodeSamples(const Context& ctx, std::string_view countBytes) {
  const uint32_t count = TRY(parseCount(countBytes));
  Res answer;
  const auto [samples, names, turn] = TRY(makeRoom(ctx, readSamples_, count, answer));

  records::StreamWriter out(answer.Arg3);
  TRY(out.encode(Time::Now()));
  TRY(out.encode(names));
  PrintLine("Sending response with {} samples", samples.size());
  TRY(out.encode(samples.size()));
  for (const SamplePtr& sample : samples) {
    TRY(checkEncodable(ctx, *sample));
    TRY(out.encode(sample->Proc));
    TRY(out.encode(sample->Task));
    TRY(out.encode(sample->Sys));
  }
  return answer;
}

void runServer(const SampleRing& ring, const ProcessNames& cmdNames) {
  const fernwire::ChannelPtr channel =
      OrFatal(fernwire::NewChannel("korvane", limits()), "NewChannel failed: ");
  AnswerBudget budget(/*total=*/256 << 20, /*small=*/1 << 20);
  const auto handler = fernwire::raw::Wrap(std::make_shared<rawHandler>(ring, cmdNames, budget));
  for (const char* method : {"readSamples", "readSys", "status"}) {
    channel->Register(handler, method);
  }

  OrFatal(channel->ListenAndServe("127.0.0.1:1971"), "ListenAndServe failed: ");
  PrintLine("listening on {}", channel->PeerInfo().HostPort);
  for (;;) pause();
}

}  // namespace korvane
