#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fernwire/peer/peer_heap.h"
#include "fernwire/peer/root_peer_list.h"

namespace korvane::fernwire {

inline constexpr Sentinel ErrNoPeers{"no peers available"};
inline constexpr Sentinel ErrPeerNotFound{"peer not found"};

// Called from many threads at once, and sometimes under the list's lock.
class ScoreCalculator {
 public:
  virtual ~ScoreCalculator() = default;

  // Lower is better.
  virtual uint64_t GetScore(const Peer& peer) const = 0;
};

// Peers that have called in, then those that we have dialled, then those without a connection;
// within each group, the one with the fewest calls in flight.
class preferIncomingCalculator final : public ScoreCalculator {
 public:
  uint64_t GetScore(const Peer& peer) const override;
};

struct SubPeerScore {
  std::string HostPort;
  uint64_t Score = 0;
};

// The peers from which calls to a service choose, by score. Thread-safe.
class PeerList {
 public:
  explicit PeerList(std::shared_ptr<RootPeerList> parent) : parent_(std::move(parent)) {}

  // Each peer keeps its score until it is next re-scored.
  void SetStrategy(std::shared_ptr<const ScoreCalculator> calculator);

  // Both give the peer that is there already, if one is.
  Result<PeerPtr> Add(std::string_view hostPort);
  Result<PeerPtr> GetOrAdd(std::string_view hostPort) { return Add(hostPort); }
  Result<> Remove(std::string_view hostPort);

  // The best peer on a host not tried before; else at an address not tried before; else the best.
  Result<PeerPtr> Get(const PeerSet& prevSelected = {});

  // Re-scores a peer, if it is in the list.
  void updatePeer(const Peer& peer);

  RootPeerList& Parent() const { return *parent_; }
  PeerMap Copy() const;
  PeerStates IntrospectState(const IntrospectionOptions& options) const {
    return fromPeerList(Copy(), options);
  }
  // In the heap's order.
  std::vector<SubPeerScore> IntrospectList(const IntrospectionOptions& options) const;

 private:
  struct state {
    PeerPtr choosePeer(const PeerSet& prevSelected, bool avoidHost);

    // Holds exactly the entries that are in the heap.
    std::map<std::string, peerScore, std::less<>> peersByHostPort;
    peerHeap heap;
    std::shared_ptr<const ScoreCalculator> scoreCalculator =
        std::make_shared<preferIncomingCalculator>();
  };

  // A copy of the entry.
  std::optional<peerScore> exists(std::string_view hostPort) const;

  const std::shared_ptr<RootPeerList> parent_;
  RwGuarded<state> state_;
};

}  // namespace korvane::fernwire
