#include "fernwire/conn/send_queue.h"

#include <future>
#include <thread>

#include "fernwire/testing/doubles.h"
#include "platform/tcp.h"
#include "testing/raw_peer.h"
#include "testing/testing.h"

namespace korvane::fernwire {
namespace {

class SendQueue : public testing::Test {
 protected:
  FramePtr frame(uint32_t id, size_t size) {
    errorMessage msg;
    msg.id = id;
    msg.message.assign(size, static_cast<char>(id));
    FramePtr made = pool.Get();
    Must(made->write(msg));
    return made;
  }

  CountingPool pool;
  std::unique_ptr<Listener> listener = Must(Listen("127.0.0.1:0"));
  SocketPtr socket = Must(Dial(Context(), listener->Addr()));
  std::optional<RawPeer> peer{Must(listener->Accept())};
  sendQueue queue{*socket, 40, NullLogger()};
};

TEST_F(SendQueue, FramesStayWholeAndInOrderWhenTheSocketFillsUp) {
  // With no writer yet, senders write until the socket is full, most likely within a frame.
  uint32_t count = 0;
  while (queue.Push(frame(count, 3999), Instant::min())) ++count;
  for (int i = 0; i < 512; ++i) ASSERT_TRUE(queue.TryPush(frame(count++, 10)));
  EXPECT_FALSE(queue.TryPush(frame(count, 1)));
  EXPECT_EQ(pool.outstanding, 40);

  auto writer = std::async(std::launch::async, [this] { return queue.WriteUntilClosed(); });
  const std::jthread sender([&] {
    for (uint32_t id = count; id < count + 2000; ++id) {
      EXPECT_TRUE(queue.Push(frame(id, id % 7 == 0 ? 60'000 : 10), {}));
    }
    queue.Close();
  });
  for (uint32_t id = 0; id < count + 2000; ++id) {
    const RawFrame received = peer->Receive().value();
    EXPECT_EQ(received.id, id);
    EXPECT_EQ(received.payload.find_first_not_of(static_cast<char>(id), 28), std::string::npos);
  }
  EXPECT_TRUE(writer.get());
}

TEST_F(SendQueue, FramesThatCannotWaitAreBoundedInBytesToo) {
  while (queue.Push(frame(1, 60'000), Instant::min())) continue;
  int accepted = 0;
  while (queue.TryPush(frame(1, 60'000))) ++accepted;
  EXPECT_EQ(accepted, 5);
  EXPECT_EQ(pool.outstanding, 40);
}

TEST_F(SendQueue, EveryWaitingSenderIsWoken) {
  constexpr int waiting = 100;
  int sent = 0;
  while (queue.Push(frame(1, 5000), Instant::min())) ++sent;
  std::array<std::jthread, waiting> senders;
  for (std::jthread& sender : senders) {
    sender = std::jthread([this] { EXPECT_TRUE(queue.Push(frame(1, 10), {})); });
  }
  ASSERT_TRUE(Eventually([&] { return pool.outstanding == 40 + waiting; }));

  const std::jthread writer([this] { EXPECT_TRUE(queue.WriteUntilClosed()); });
  for (int i = 0; i < sent + waiting; ++i) EXPECT_TRUE(peer->Receive());
  queue.Close();
}

TEST_F(SendQueue, AWriteErrorClosesAndEmptiesIt) {
  peer.reset();
  auto writer = std::async(std::launch::async, [this] { return queue.WriteUntilClosed(); });
  while (queue.Push(frame(1, 10), {})) continue;
  EXPECT_FALSE(writer.get());
  EXPECT_EQ(pool.outstanding, 0);
}

}  // namespace
}  // namespace korvane::fernwire
