/*
 * Keeps a set of peers and chooses whom to call, lowest score first. A map owns the entries and a
 * heap points into it, so both change under one lock, the map must keep its entries in place, and
 * an entry leaves the heap before it is erased. Get pops entries until one suits and puts them
 * back, and updatePeer moves an entry when its score changes.
 */
#include "fernwire/peer/peer_list.h"

#include <limits>
#include <utility>

namespace korvane::fernwire {

// Gives three bands. With 3 requests pending, a peer that has an inbound connection scores 3, and
// one with outbound connections alone scores 2147483647 + 3. A peer with no connection gets the
// largest value, behind both.
uint64_t preferIncomingCalculator::GetScore(const Peer& peer) const {
  const auto [inbound, outbound] = peer.NumConnections();
  if (inbound + outbound == 0) return std::numeric_limits<uint64_t>::max();
  const uint64_t handicap = inbound == 0 ? std::numeric_limits<int32_t>::max() : 0;
  return handicap + peer.NumPendingOutbound();
}

void PeerList::SetStrategy(std::shared_ptr<const ScoreCalculator> calculator) {
  state_.Lock()->scoreCalculator = std::move(calculator);
}

std::optional<peerScore> PeerList::exists(std::string_view hostPort) const {
  const auto s = state_.ReadLock();
  const auto found = s->peersByHostPort.find(hostPort);
  return found == s->peersByHostPort.end() ? std::nullopt : std::optional(found->second);
}

Result<PeerPtr> PeerList::Add(std::string_view hostPort) {
  // Declared before the lock, so the hold ends after the lock is released, as its end may run the
  // peer's removal callback. Until then it keeps the peer in the root list, by which time addSC
  // has counted it.
  const peerHold peer = TRY(parent_->Hold(hostPort));
  const auto s = state_.Lock();
  peerScore& entry = s->peersByHostPort[peer->HostPort()];
  if (!entry.peer) {
    peer->addSC();
    entry = {.peer = peer.Shared(), .score = s->scoreCalculator->GetScore(*peer.Shared())};
    s->heap.addPeer(entry);
  }
  return entry.peer;
}

Result<> PeerList::Remove(std::string_view hostPort) {
  const auto s = state_.Lock();
  const auto found = s->peersByHostPort.find(hostPort);
  if (found == s->peersByHostPort.end()) return ErrPeerNotFound;
  found->second.peer->delSC();
  s->heap.removePeer(found->second);
  s->peersByHostPort.erase(found);
  return {};
}

Result<PeerPtr> PeerList::Get(const PeerSet& prevSelected) {
  const auto s = state_.Lock();
  if (s->heap.Len() == 0) return ErrNoPeers;
  // Each round is less strict. If the set holds both a and a:1, then a:2 is passed over in the
  // first round but may be taken in the second, and a:1 can be taken in the last.
  if (PeerPtr peer = s->choosePeer(prevSelected, /*avoidHost=*/true)) return peer;
  if (PeerPtr peer = s->choosePeer(prevSelected, /*avoidHost=*/false)) return peer;
  return s->choosePeer({}, /*avoidHost=*/false);
}

PeerPtr PeerList::state::choosePeer(const PeerSet& prevSelected, bool avoidHost) {
  std::vector<peerScore*> setAside;
  peerScore* chosen = nullptr;
  while (!chosen && heap.Len() > 0) {
    peerScore& entry = heap.popPeer();
    const std::string& hostPort = entry.peer->HostPort();
    if (prevSelected.contains(hostPort) ||
        (avoidHost && prevSelected.contains(getHost(hostPort)))) {
      setAside.push_back(&entry);
    } else {
      chosen = &entry;
    }
  }
  // They keep their old order numbers, so being passed over costs them no turn.
  for (peerScore* entry : setAside) heap.Push(*entry);
  if (!chosen) return nullptr;

  heap.pushPeer(*chosen);  // behind its equals
  chosen->peer->chosenCount_.Inc();
  return chosen->peer;
}

void PeerList::updatePeer(const Peer& peer) {
  const std::optional<peerScore> before = exists(peer.HostPort());
  if (!before) return;
  // This runs twice for every call, so the write lock is taken only when something has changed.
  const auto calculator = state_.ReadLock()->scoreCalculator;
  if (calculator->GetScore(peer) == before->score) return;

  // Asked again under the lock, or a slow thread could store its old score over a newer one.
  const auto s = state_.Lock();
  // Looked up again, since the peer may have been removed while no lock was held.
  if (const auto found = s->peersByHostPort.find(peer.HostPort());
      found != s->peersByHostPort.end()) {
    found->second.score = s->scoreCalculator->GetScore(peer);
    s->heap.updatePeer(found->second);
  }
}

PeerMap PeerList::Copy() const {
  const auto s = state_.ReadLock();
  PeerMap peers;
  for (const auto& [hostPort, entry] : s->peersByHostPort) peers.emplace(hostPort, entry.peer);
  return peers;
}

std::vector<SubPeerScore> PeerList::IntrospectList(const IntrospectionOptions&) const {
  const auto s = state_.ReadLock();
  std::vector<SubPeerScore> scores;
  // This is the heap's own layout: the best entry comes first, but the rest need not be sorted.
  for (const peerScore* entry : s->heap.Entries()) {
    scores.push_back({entry->peer->HostPort(), entry->score});
  }
  return scores;
}

}  // namespace korvane::fernwire
