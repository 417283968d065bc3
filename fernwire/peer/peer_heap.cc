/*
 * A binary heap over pointers to entries, ordered by score and then by order number. An entry
 * stores its own position, which Swap keeps in step, so removing or re-scoring it needs no search.
 * Entries must stay at a fixed address while they are in the heap.
 */
#include "fernwire/peer/peer_heap.h"

#include <tuple>
#include <utility>

namespace korvane::fernwire {

void peerHeap::addPeer(peerScore& entry) {
  pushPeer(entry);
  swapOrder(entry.index, rng_.Intn(Len()));
}

void peerHeap::pushPeer(peerScore& entry) {
  // With 4 entries the jitter is 0 to 2. The + 1 keeps its range from being empty when the heap
  // is.
  entry.order = ++order_ + rng_.Intn(Len() / 2 + 1);
  Push(entry);
}

void peerHeap::Push(peerScore& entry) {
  entry.index = std::ssize(peerScores_);
  peerScores_.push_back(&entry);
  fix(entry.index);
}

peerScore& peerHeap::popPeer() {
  peerScore& best = *peerScores_.front();
  removePeer(best);
  return best;
}

void peerHeap::removePeer(peerScore& entry) {
  const size_t hole = entry.index;
  Swap(hole, Len() - 1);
  peerScores_.pop_back();
  entry.index = -1;
  if (hole < Len()) fix(hole);
}

void peerHeap::updatePeer(const peerScore& entry) {
  if (entry.index >= 0) fix(entry.index);
}

bool peerHeap::Less(size_t i, size_t j) const {
  const peerScore& a = *peerScores_[i];
  const peerScore& b = *peerScores_[j];
  return std::tie(a.score, a.order) < std::tie(b.score, b.order);
}

void peerHeap::Swap(size_t i, size_t j) {
  std::swap(peerScores_[i], peerScores_[j]);
  std::swap(peerScores_[i]->index, peerScores_[j]->index);
}

// Moves the entry up while it beats its parent, then down while a child beats it.
void peerHeap::fix(size_t i) {
  for (; i > 0 && Less(i, (i - 1) / 2); i = (i - 1) / 2) Swap(i, (i - 1) / 2);
  for (size_t child = 2 * i + 1; child < Len(); child = 2 * i + 1) {
    if (child + 1 < Len() && Less(child + 1, child)) ++child;
    if (!Less(child, i)) break;
    Swap(std::exchange(i, child), child);
  }
}

// One entry at a time, for `fix` can mend only a single misplaced entry.
void peerHeap::swapOrder(size_t i, size_t j) {
  // References are taken first, because the first fix can move either entry away from its index.
  peerScore& a = *peerScores_[i];
  peerScore& b = *peerScores_[j];
  const uint64_t orderOfA = std::exchange(a.order, b.order);
  fix(a.index);
  b.order = orderOfA;
  fix(b.index);
}

}  // namespace korvane::fernwire
