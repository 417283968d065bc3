/*
 * Gives each service name its own view of a channel, holding the handler for inbound calls and
 * choosing a peer for outbound ones. The peer list, statistics reporter and base tags are borrowed
 * from the top channel, not copied. subChannelMap owns the sub-channels, makes them on first use,
 * and passes peer updates and introspection on to them under its read lock.
 */
#include "fernwire/sub_channel.h"

#include <utility>

#include "fernwire/channel.h"
#include "platform/output.h"

namespace korvane::fernwire {

SubChannel::SubChannel(std::string serviceName, Channel& topChannel)
    : serviceName_(std::move(serviceName)),
      topChannel_(topChannel),
      peers_(topChannel.Peers()),
      logger_(topChannel.Logger().WithFields({{"subchannel", serviceName_}})) {}

Result<OutboundCallPtr> SubChannel::BeginCall(const Context& ctx, std::string_view methodName,
                                              const CallOptions& options) {
  const RequestState* request = options.RequestState;
  // Peers that the request has already selected are passed on, so that a retry can prefer another.
  // When no peer can be had, the error returns before any call is begun.
  const PeerPtr peer = TRY(request ? peers_.Get(request->PrevSelectedPeers()) : peers_.Get());
  return peer->BeginCall(ctx, serviceName_, methodName, options);
}

// Compares addresses, not contents: two lists with the same peers still count as different.
bool SubChannel::Isolated() const { return &peers_ != &topChannel_.Peers(); }

void SubChannel::Register(HandlerPtr handler, std::string methodName) {
  // Null once SetHandler has installed something other than a handlerMap. The shared pointer keeps
  // the map alive if SetHandler swaps it out meanwhile.
  const auto methods = std::dynamic_pointer_cast<handlerMap>(CurrentHandler());
  if (!methods) {
    Panic(fmt::format("handler for SubChannel({}) was changed to disallow method registration",
                      serviceName_));
  }
  methods->Register(std::move(handler), std::move(methodName));
}

const std::shared_ptr<StatsReporter>& SubChannel::StatsReporter() const {
  return topChannel_.StatsReporter();
}

Tags SubChannel::StatsTags() const {
  Tags tags = topChannel_.StatsTags();
  tags["subchannel"] = serviceName_;
  return tags;
}

SubChannelRuntimeState SubChannel::IntrospectState(const IntrospectionOptions& options) const {
  SubChannelRuntimeState state{
      .Service = serviceName_, .Isolated = Isolated(), .Handler = {"overriden"}};
  if (state.Isolated) state.IsolatedPeers = peers_.IntrospectList(options);
  // Replaces the default set above, which stands for a handler that cannot list its methods.
  if (const auto methods = std::dynamic_pointer_cast<handlerMap>(CurrentHandler())) {
    state.Handler = {"methods", methods->methods()};
  }
  return state;
}

// The pointer stays good after the lock is released, since the map owns each sub-channel through a
// unique_ptr and removes none.
SubChannel* subChannelMap::get(std::string_view serviceName) const {
  const auto all = subchannels_.ReadLock();
  const auto found = all->find(serviceName);
  return found == all->end() ? nullptr : found->second.get();
}

SubChannel& subChannelMap::getOrAdd(std::string_view serviceName, Channel& channel) {
  if (SubChannel* known = get(serviceName)) return *known;
  // Made outside the lock; of two that are made at once, the first to arrive stays.
  auto fresh = std::make_unique<SubChannel>(std::string(serviceName), channel);
  // When the name is already taken, try_emplace does not move from `fresh`, so the spare is
  // destroyed on return, after the lock is released.
  return *subchannels_.Lock()
              ->try_emplace(std::string(serviceName), std::move(fresh))
              .first->second;
}

void subChannelMap::updatePeer(const Peer& peer) const {
  const auto all = subchannels_.ReadLock();
  for (const auto& [name, sub] : *all) {
    if (sub->Isolated()) sub->Peers().updatePeer(peer);
  }
}

std::map<std::string, SubChannelRuntimeState> subChannelMap::IntrospectState(
    const IntrospectionOptions& options) const {
  const auto all = subchannels_.ReadLock();
  std::map<std::string, SubChannelRuntimeState> states;
  for (const auto& [name, sub] : *all) states.emplace(name, sub->IntrospectState(options));
  return states;
}

}  // namespace korvane::fernwire
