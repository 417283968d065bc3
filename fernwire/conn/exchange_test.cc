/*
 * Tests the exchange set with queues of one slot each, so that a second unread frame makes its
 * sender wait. Frames go in through deliver, as from a connection's reader, and are read from the
 * owner that open returned. Counters and a captured log show what the set reported, and the
 * fixture's destructor checks for leftovers after each test.
 */
#include "fernwire/conn/exchange.h"

#include <future>

#include "fernwire/testing/doubles.h"
#include "testing/testing.h"

namespace korvane::fernwire {
namespace {

class Exchanges : public testing::Test {
 protected:
  ~Exchanges() override {
    // The test body's owners are gone by now. An exchange still in the set would hang the test
    // here.
    set.waitForSendCh();
    EXPECT_EQ(pool.outstanding, 0);
  }

  Result<exchangeOwner> open(uint32_t id, const Context& ctx = {}) {
    return set.newExchange({ctx, messageTypeCallReq, id, 1});
  }

  Result<> deliver(const message& msg) {
    FramePtr frame = pool.Get();
    Must(frame->write(msg));
    return set.forwardPeerFrame(std::move(frame));
  }

  CountingPool pool;
  std::shared_ptr<LogCapture> log = std::make_shared<LogCapture>();
  int added = 0, removed = 0;
  messageExchangeSet set{Logger(log), "inbound", [this] { ++added; }, [this] { ++removed; }};
};

TEST_F(Exchanges, FramesGoToTheirOwnExchangeOrAreDropped) {
  const exchangeOwner mex = Must(open(1));
  EXPECT_EQ(ErrorOf(open(1)), errDuplicateMex);

  Must(deliver(pingRes(2)));
  EXPECT_TRUE(log->Has(
      "received frame messageTypePingRes[2] for inbound message exchange that no longer exists"));
  Must(deliver(pingRes(1)));
  EXPECT_TRUE(mex->recvPeerFrameOfType(messageTypePingRes));
  Must(deliver(pingRes(1)));
  EXPECT_EQ(ErrorOf(mex->recvPeerFrameOfType(messageTypeCallRes)), errUnexpectedFrameType);
  Must(deliver(pingRes(1)));  // still queued when the exchange goes
}

TEST_F(Exchanges, StoppingEndsWaitsKeepsQueuedFramesAndLeavesNoGap) {
  const exchangeOwner full = Must(open(1)), empty = Must(open(2));
  Must(deliver(pingRes(1)));
  // The only slot is taken, so this push cannot succeed. Whether the two threads start before or
  // after the stop makes no difference: both end with its error.
  auto forwarding = std::async(std::launch::async, [this] { return deliver(pingRes(1)); });
  auto receiving = std::async(std::launch::async, [&] { return ErrorOf(empty->recvPeerFrame()); });

  const Error reason("broken");
  set.stopExchanges(reason);
  EXPECT_EQ(ErrorOf(forwarding.get()), reason);
  EXPECT_EQ(receiving.get(), reason);
  EXPECT_TRUE(full->recvPeerFrame());
  EXPECT_EQ(ErrorOf(deliver(pingRes(1))), reason) << "there is room, but the one before is lost";
  EXPECT_EQ(ErrorOf(full->recvPeerFrame()), reason);
  EXPECT_EQ(ErrorOf(open(3)), errMexSetShutdown);

  full->shutdown();
  full->shutdown();
  EXPECT_EQ(full->checkError(), reason);
  // The refused third open is not counted, nor is the second shutdown, and the other exchange is
  // still open.
  EXPECT_EQ(std::pair(added, removed), std::pair(2, 1));
}

TEST_F(Exchanges, AnEndedContextComesBeforeQueuedFrames) {
  const auto [ctx, cancel] = Context().WithTimeout(Patience);
  // The exchange is not given the cancel, so checkContext does not hide the cancellation.
  const exchangeOwner mex = Must(open(1, ctx));
  Must(deliver(pingRes(1)));
  cancel();
  EXPECT_EQ(ErrorOf(mex->recvPeerFrame()), ErrCancelled);
}

TEST_F(Exchanges, AnExchangeTimesOutAndRemovesOnlyItself) {
  const exchangeOwner first = Must(open(1));
  first->inboundTimeout();
  EXPECT_EQ(set.count(), 0U);
  const exchangeOwner second = Must(open(1));
  second->inboundTimeout();
  const exchangeOwner third = Must(open(1));
  third->yieldID();
  const exchangeOwner fourth = Must(open(1));

  // Four exchanges have used id 1 and only the fourth is active. Neither this late timeout nor the
  // shutdowns may remove it.
  first->inboundTimeout();
  for (const exchangeOwner* old : {&first, &second, &third}) (*old)->shutdown();
  EXPECT_EQ(set.count(), 1U);
  Must(deliver(pingRes(1)));
  EXPECT_TRUE(fourth->recvPeerFrame());
  EXPECT_FALSE(log->Has("multiple times"));
}

}  // namespace
}  // namespace korvane::fernwire
