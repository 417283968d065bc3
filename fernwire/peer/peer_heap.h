#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "fernwire/wire/rand.h"

namespace korvane::fernwire {

class Peer;

struct peerScore {
  std::shared_ptr<Peer> peer;
  uint64_t score = 0;    // lower is better
  ptrdiff_t index = -1;  // its place in the heap; -1 while it is not there
  uint64_t order = 0;    // among equal scores, lower comes first
};

// A min-heap of entries that it does not own. Order numbers grow with every push, with some jitter,
// so that equally scored peers take turns without all callers doing so in step. Not thread-safe.
class peerHeap {
 public:
  size_t Len() const { return peerScores_.size(); }
  // The best entry first.
  std::span<peerScore* const> Entries() const { return peerScores_; }

  // A new entry, which trades its order number with a random one so as not to start at the back.
  void addPeer(peerScore& entry);
  // With a fresh order number.
  void pushPeer(peerScore& entry);
  // With the order number that it has.
  void Push(peerScore& entry);

  // Requires Len() > 0.
  peerScore& popPeer();
  void removePeer(peerScore& entry);
  // After its score has changed. Does nothing for an entry that is not in the heap.
  void updatePeer(const peerScore& entry);

 private:
  bool Less(size_t i, size_t j) const;
  void Swap(size_t i, size_t j);
  void fix(size_t i);
  void swapOrder(size_t i, size_t j);

  std::vector<peerScore*> peerScores_;
  Rand rng_ = NewRand(clockSeed());
  uint64_t order_ = 0;
};

}  // namespace korvane::fernwire
