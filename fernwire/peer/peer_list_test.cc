/*
 * Checks the heap that orders peers by score and the list built on it: which peer is chosen, how
 * ties are shared out, what two overlapping re-scorings leave behind, and how long the root list
 * keeps a peer. The heap test works on bare entries. The others share a fixture with a fresh root
 * list and a child list over it, and two of them install calculators whose scores the test
 * controls.
 */
#include "fernwire/peer/peer_list.h"

#include "testing/testing.h"

namespace korvane::fernwire {
namespace {

TEST(PeerHeap, PopsInOrderAfterAnyChanges) {
  Rand random(1);
  for (int round = 0; round < 200; ++round) {
    std::vector<peerScore> entries(30);
    peerHeap heap;
    for (peerScore& entry : entries) heap.addPeer(entry);
    // Rounds 0, 20, 40 and so on make no change, so plain filling and popping is covered as well.
    for (int change = 0; change < round % 20; ++change) {
      peerScore& entry = entries[random.Intn(entries.size())];
      // Only three scores are possible, so thirty entries tie often and their order has to decide.
      entry.score = random.Intn(3) - 1;  // the largest value too
      // An entry taken out by an earlier change can be drawn again, so updates also meet entries
      // outside the heap.
      heap.updatePeer(entry);
      if (change % 4 == 0 && entry.index >= 0) heap.removePeer(entry);
    }

    std::vector<std::pair<uint64_t, uint64_t>> popped;
    while (heap.Len() > 0) {
      const peerScore& best = heap.popPeer();
      popped.emplace_back(best.score, best.order);
    }
    // Pairs compare by score and then by order, so equal scores must come out in rising order.
    ASSERT_TRUE(std::ranges::is_sorted(popped));
    ASSERT_TRUE(std::ranges::all_of(entries, [](auto& entry) { return entry.index == -1; }));
  }
}

struct scoreByPort final : ScoreCalculator {
  // The code of the address's last character: "a:1" scores 49, "a:2" 50 and "b:3" 51.
  uint64_t GetScore(const Peer& peer) const override { return peer.HostPort().back(); }
};

class PeerLists : public testing::Test {
 protected:
  std::string choose(const PeerSet& tried = {}) { return Must(list.Get(tried))->HostPort(); }

  // The channel pointer is empty, so dropping a peer logs nothing here.
  std::shared_ptr<RootPeerList> root = std::make_shared<RootPeerList>(std::weak_ptr<Connectable>());
  PeerList list{root};
};

TEST_F(PeerLists, AvoidTriedHostsThenTriedAddresses) {
  list.SetStrategy(std::make_shared<scoreByPort>());
  for (const char* hostPort : {"b:3", "a:2", "a:1"}) Must(list.Add(hostPort));

  RequestState request;
  // After a:1, host a counts as tried, so b:3 wins although a:2 scores better. Then both hosts are
  // tried and a:2 is the only new address; with nothing new left, the best score wins again.
  for (const char* expected : {"a:1", "b:3", "a:2", "a:1"}) {
    EXPECT_EQ(choose(request.PrevSelectedPeers()), expected);
    request.AddSelectedPeer(expected);
  }
  EXPECT_EQ(root->Get("a:1")->IntrospectState({}).ChosenCount, 2U);
}

TEST_F(PeerLists, EqualPeersTakeTurns) {
  for (const char* hostPort : {"a:1", "b:1", "c:1", "d:1"}) Must(list.Add(hostPort));
  std::map<std::string, int> chosen;
  for (int i = 0; i < 400; ++i) ++chosen[choose()];
  // An even share would be 100 each; the bound of 50 asks for fairness, not a strict rotation.
  EXPECT_THAT(chosen, testing::AllOf(testing::SizeIs(4),
                                     testing::Each(testing::Pair(testing::_, testing::Gt(50)))));
}

// Gives the score that was true when it was asked, whatever happens before it returns.
struct slowCalculator final : ScoreCalculator {
  uint64_t GetScore(const Peer&) const override {
    const uint64_t asked = score;
    // The hook is cleared before it runs, because it re-enters this method through updatePeer and
    // would otherwise call itself without end.
    if (const auto event = std::exchange(meanwhile, nullptr)) event();
    return asked;
  }

  uint64_t score = 0;
  mutable std::function<void()> meanwhile;
};

TEST_F(PeerLists, AnEarlierScoreNeverReplacesALaterOne) {
  const auto calculator = std::make_shared<slowCalculator>();
  list.SetStrategy(calculator);
  const PeerPtr peer = Must(list.Add("a:1"));

  calculator->score = 1;
  calculator->meanwhile = [&] {
    calculator->score = 2;
    list.updatePeer(*peer);
  };
  // The outer call reads 1, then the hook sets 2 and completes a whole re-scoring before the outer
  // call returns its 1. That late 1 must not replace the 2.
  list.updatePeer(*peer);
  EXPECT_EQ(list.IntrospectList({}).at(0).Score, 2U);
}

TEST_F(PeerLists, TheRootKeepsAPeerWhileAnythingHoldsIt) {
  EXPECT_EQ(ErrorOf(list.Get()), ErrNoPeers);
  EXPECT_EQ(ErrorOf(list.Add("")), errBlankHostPort);
  EXPECT_EQ(ErrorOf(list.Remove("a:1")), ErrPeerNotFound);

  const PeerPtr peer = Must(list.Add("a:1"));
  EXPECT_EQ(Must(list.GetOrAdd("a:1")), peer);
  // The list still has the peer, so the root must not drop it.
  root->onClosedConnRemoved(*peer);
  EXPECT_EQ(root->Copy(), list.Copy());

  Must(list.Remove("a:1"));
  EXPECT_EQ(Must(root->GetOrAdd("a:1")), peer);
  EXPECT_EQ(root->Get("a:1"), peer);
  {
    const peerHold dialling = Must(root->Hold("a:1"));
    root->onClosedConnRemoved(*peer);
    EXPECT_EQ(root->Get("a:1"), peer);
  }
  // The end of the hold is enough for the root to let go; the test's own pointer only keeps the
  // object alive.
  EXPECT_EQ(root->Get("a:1"), nullptr);
  EXPECT_EQ(ErrorOf(peer->Connect(Context())), ErrChannelClosed);
}

}  // namespace
}  // namespace korvane::fernwire
