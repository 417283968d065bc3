/*
 * Keeps one peer for each address and hands out holds that stop it from being dropped. Lookups
 * take the read lock, while inserting and erasing take the exclusive one. Since holds begin and
 * removals are decided under that same lock, a peer cannot vanish between being found and being
 * held.
 */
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
  return TRY(Hold(hostPort)).Shared();
}

// The hold begins under the lock, so the peer cannot be dropped first.
Result<peerHold> RootPeerList::Hold(std::string_view hostPort) {
  if (const auto peers = peersByHostPort_.ReadLock(); peers->contains(hostPort)) {
    return peerHold(peers->find(hostPort)->second);
  }
  // Built with no lock held, so two threads may each make a peer for one address; try_emplace
  // keeps the first, and both callers hold that one. The callback captures a weak pointer because
  // a shared one would make the root and its peers own each other.
  PeerPtr fresh = TRY(newPeer(channel_, hostPort, [weak = weak_from_this()](Peer& emptied) {
    if (const auto root = weak.lock()) root->onClosedConnRemoved(emptied);
  }));
  return peerHold(
      peersByHostPort_.Lock()->try_emplace(std::string(hostPort), std::move(fresh)).first->second);
}

void RootPeerList::onClosedConnRemoved(const Peer& peer) {
  {
    const auto peers = peersByHostPort_.Lock();
    const auto found = peers->find(peer.HostPort());
    // The stored peer is asked, not the argument, which serves only for its address.
    if (found == peers->end() || !found->second->canRemove()) return;
    peers->erase(found);
  }
  // The inner scope has ended, so logging does not keep the list locked.
  if (const auto channel = channel_.lock()) {
    channel->Logger().Infof("Removed peer {} from root peer list", peer.HostPort());
  }
}

}  // namespace korvane::fernwire
