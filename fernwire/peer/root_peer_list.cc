#include "fernwire/peer/root_peer_list.h"

#include <utility>

namespace korvane::fernwire {

PeerStates fromPeerList(const PeerMap& peers, const IntrospectionOptions& options) {
  PeerStates states;
  for (const auto& [hostPort, peer] : peers) {
    PeerRuntimeState state = peer->IntrospectState(options);
    const bool empty = state.InboundConnections.empty() && state.OutboundConnections.empty();
    if (!empty || options.IncludeEmptyPeers) states.emplace(hostPort, std::move(state));
  }
  return states;
}

PeerPtr RootPeerList::Get(std::string_view hostPort) const {
  const auto peers = peersByHostPort_.ReadLock();
  const auto found = peers->find(hostPort);
  return found == peers->end() ? nullptr : found->second;
}

Result<PeerPtr> RootPeerList::Add(std::string_view hostPort) {
  if (PeerPtr known = Get(hostPort)) return known;
  return addLocked(*peersByHostPort_.Lock(), hostPort);
}

Result<PeerPtr> RootPeerList::addForChild(std::string_view hostPort) {
  const auto peers = peersByHostPort_.Lock();
  PeerPtr peer = TRY(addLocked(*peers, hostPort));
  peer->addSC();
  return peer;
}

Result<PeerPtr> RootPeerList::addLocked(PeerMap& peers, std::string_view hostPort) {
  if (const auto found = peers.find(hostPort); found != peers.end()) return found->second;
  PeerPtr peer = TRY(newPeer(channel_, hostPort, [weak = weak_from_this()](Peer& emptied) {
    if (const auto root = weak.lock()) root->onClosedConnRemoved(emptied);
  }));
  peers.emplace(hostPort, peer);
  return peer;
}

void RootPeerList::onClosedConnRemoved(const Peer& peer) {
  {
    const auto peers = peersByHostPort_.Lock();
    const auto found = peers->find(peer.HostPort());
    if (found == peers->end() || !found->second->canRemove()) return;
    peers->erase(found);
  }
  if (const auto channel = channel_.lock()) {
    channel->Logger().Infof("Removed peer {} from root peer list", peer.HostPort());
  }
}

}  // namespace korvane::fernwire
