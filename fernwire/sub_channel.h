#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "fernwire/conn/handler.h"
#include "fernwire/peer/peer_list.h"
#include "fernwire/runtime_state.h"

namespace korvane::fernwire {

class Channel;

// A channel's view of one service: the handler of calls for it, and the peers that calls to it
// choose from. Thread-safe. It lives as long as its channel.
class SubChannel {
 public:
  SubChannel(std::string serviceName, Channel& topChannel);

  const std::string& ServiceName() const { return serviceName_; }

  // On the best peer that the request has not tried yet.
  Result<OutboundCallPtr> BeginCall(const Context& ctx, std::string_view methodName,
                                    const CallOptions& options = {});
  PeerList& Peers() const { return peers_; }
  // Whether it has a list of peers of its own.
  bool Isolated() const;

  // Not after SetHandler: that is a programming error, and ends the process.
  void Register(HandlerPtr handler, std::string methodName);
  // One handler for every method.
  void SetHandler(HandlerPtr handler) { handler_.Lock()->swap(handler); }
  HandlerPtr CurrentHandler() const { return *handler_.ReadLock(); }

  const fernwire::Logger& Logger() const { return logger_; }
  const std::shared_ptr<fernwire::StatsReporter>& StatsReporter() const;
  Tags StatsTags() const;

  SubChannelRuntimeState IntrospectState(const IntrospectionOptions& options) const;

 private:
  const std::string serviceName_;
  Channel& topChannel_;
  PeerList& peers_;
  const fernwire::Logger logger_;
  RwGuarded<HandlerPtr> handler_{std::make_shared<handlerMap>()};
};

// A channel's sub-channels by service name. Thread-safe. None is ever removed.
class subChannelMap {
 public:
  // Null when there is none.
  SubChannel* get(std::string_view serviceName) const;
  SubChannel& getOrAdd(std::string_view serviceName, Channel& channel);

  // Re-scores the peer in the lists that sub-channels have of their own.
  void updatePeer(const Peer& peer) const;

  std::map<std::string, SubChannelRuntimeState> IntrospectState(
      const IntrospectionOptions& options) const;

 private:
  RwGuarded<std::map<std::string, std::unique_ptr<SubChannel>, std::less<>>> subchannels_;
};

}  // namespace korvane::fernwire
