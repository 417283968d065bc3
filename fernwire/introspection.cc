/*
 * Serves the state of a channel and of its process as JSON over the channel's own calls. A request
 * passes through jsonMethod, which reads the arguments, waits for a turn, has the answer built as
 * a JSON tree and then writes it. The channel's answer is gathered from its subchannels, peers and
 * other channels one after another, so its parts need not agree with each other under load.
 */
#include "fernwire/introspection.h"

#include <nlohmann/json.hpp>

#include "fernwire/channel.h"
#include "fernwire/channel_registry.h"
#include "fernwire/introspection_json.h"
#include "fernwire/wire/arg_helpers.h"
#include "platform/stack_dump.h"
#include "platform/turnstile.h"

namespace korvane::fernwire {
namespace {

ProcessRuntimeState handleInternalRuntime(std::string_view request) {
  ProcessRuntimeStateOptions options;
  readSwitches(request, {{"includeTaskStacks", &options.IncludeTaskStacks}});
  const ProcessUsage usage = CurrentUsage();
  return {.MemoryStats = usage,
          .NumTasks = usage.threads,
          .NumCPU = NumCPU(),
          .TaskStacks = options.IncludeTaskStacks ? getStacks(/*all=*/true) : ""};
}

RuntimeState handleIntrospection(const Channel& channel, std::string_view request) {
  IntrospectionOptions options;
  readSwitches(request, {{"includeExchanges", &options.IncludeExchanges},
                         {"includeEmptyPeers", &options.IncludeEmptyPeers}});
  return channel.IntrospectState(options);
}

// `answer` turns the third argument into JSON, which is built for `atOnce` calls at a time.
template <class Answer>
HandlerPtr jsonMethod(const Answer& answer, size_t atOnce = SIZE_MAX) {
  const auto building = std::make_shared<Turnstile>(atOnce);
  const auto serve = [answer, building](const Context& ctx, InboundCall& call) -> Result<> {
    std::string request;
    TRY(ArgReadHelper(call.Arg2Reader()).Read(request));
    TRY(ArgReadHelper(call.Arg3Reader()).Read(request));

    // Taken once the arguments are in and given back before the answer is written, so a caller
    // that sends or reads slowly does not keep others waiting. An empty turn means that the
    // context ended first.
    Turnstile::Turn turn = building->Enter(ctx);
    if (!turn) return *contextError(ctx);
    const nlohmann::ordered_json state = answer(request);
    turn.reset();

    TRY(ArgWriteHelper(call.Response().Arg2Writer()).Write(""));
    return ArgWriteHelper(call.Response().Arg3Writer()).WriteJSON(state);
  };
  return HandlerFunc([serve](const Context& ctx, InboundCall& call) { (void)serve(ctx, call); });
}

}  // namespace

std::string getStacks(bool all) {
  constexpr size_t longest = 8 << 20;
  return (all ? AllStacks() : CurrentStack()).substr(0, longest);
}

void Channel::registerInternal() {
  // Holds the channel weakly, since the channel keeps this handler and a strong pointer would make
  // a cycle. Once the channel is gone the answer is null. A shared_ptr must already own the
  // channel here, or the weak pointer would stay empty.
  const auto introspect = [weak = weak_from_this()](std::string_view request) {
    const ChannelPtr self = weak.lock();
    return self ? toJSON(handleIntrospection(*self, request)) : nullptr;
  };
  // Its answer grows with the connections, and each of them can ask.
  Register(jsonMethod(introspect, /*atOnce=*/1), std::string(IntrospectMethod));
  Register(
      jsonMethod([](std::string_view request) { return toJSON(handleInternalRuntime(request)); }),
      std::string(RuntimeMethod));
}

RuntimeState Channel::IntrospectState(const IntrospectionOptions& options) const {
  // A statement of its own, so that the read lock ends here. Within the initializer below it would
  // last to the end of the return, while the other channels are visited.
  const size_t numConnections = mutable_.ReadLock()->conns.size();
  return {.CreatedStack = createdStack_,
          .LocalPeer = PeerInfo(),
          .SubChannels = subChannels_.IntrospectState(options),
          .RootPeers = rootPeers().IntrospectState(options),
          .Peers = peers_->IntrospectList(options),
          .NumConnections = numConnections,
          .OtherChannels = IntrospectOthers(options)};
}

ChannelInfos Channel::IntrospectOthers(const IntrospectionOptions& options) const {
  return reportOtherChannels(*this, options);
}

ChannelInfo Channel::ReportInfo(const IntrospectionOptions&) const {
  return {createdStack_, PeerInfo()};
}

}  // namespace korvane::fernwire
