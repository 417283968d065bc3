#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "fernwire/peer/peer.h"

namespace korvane::fernwire {

// By host and port.
using PeerMap = std::map<std::string, PeerPtr, std::less<>>;
using PeerStates = std::map<std::string, PeerRuntimeState>;

PeerStates fromPeerList(const PeerMap& peers, const IntrospectionOptions& options);

// Every peer that a channel knows. Thread-safe; must be owned by a shared_ptr.
class RootPeerList : public std::enable_shared_from_this<RootPeerList> {
 public:
  explicit RootPeerList(std::weak_ptr<Connectable> channel) : channel_(std::move(channel)) {}

  // Null when there is none.
  PeerPtr Get(std::string_view hostPort) const;
  // Both give the peer that is there already, if one is.
  Result<PeerPtr> Add(std::string_view hostPort);
  Result<PeerPtr> GetOrAdd(std::string_view hostPort) { return Add(hostPort); }

  // GetOrAdd, for a caller that may give the peer a connection.
  Result<peerHold> Hold(std::string_view hostPort);

  // Drops the peer if it has no connection left and nothing holds it.
  void onClosedConnRemoved(const Peer& peer);

  PeerMap Copy() const { return *peersByHostPort_.ReadLock(); }
  PeerStates IntrospectState(const IntrospectionOptions& options) const {
    return fromPeerList(Copy(), options);
  }

 private:
  const std::weak_ptr<Connectable> channel_;
  RwGuarded<PeerMap> peersByHostPort_;
};

}  // namespace korvane::fernwire
