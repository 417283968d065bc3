/*
 * Runs the TCP functions against real loopback sockets. Most tests start from a connected pair,
 * built by listening on a port that the system picks and dialling it. They then check addresses,
 * error texts, cancellation, and how a Socket reads, writes and lingers when its other end is
 * slow, silent or gone.
 */
#include "platform/tcp.h"

#include <sys/socket.h>

#include <thread>

#include "platform/address.h"
#include "platform/stack_dump.h"
#include "testing/testing.h"

namespace korvane {
namespace {

using testing::HasSubstr;

// One thread can both dial and accept, because the system completes a connection from the
// listener's backlog before Accept is called. The listener is dropped once both ends exist.
struct socketPair {
  explicit socketPair(std::string_view listenHost = "127.0.0.1",
                      std::string_view dialHost = "127.0.0.1") {
    const auto listener = Must(Listen(fmt::format("{}:0", listenHost)));
    const std::string address = listener->Addr();
    // Only the port is taken from the listener. The search runs from the end because an IPv6 host
    // contains colons itself: "[::1]:4000" yields ":4000".
    near = Must(Dial(Context(), fmt::format("{}{}", dialHost, address.substr(address.rfind(':')))));
    far = Must(listener->Accept());
  }

  SocketPtr near, far;
};

TEST(Tcp, ConnectsByAddressOrName) {
  for (const auto& [listenHost, dialHost] :
       {std::pair{"127.0.0.1", "localhost"}, {"[::1]", "[::1]"}, {"", "127.0.0.1"}}) {
    const socketPair pair(listenHost, dialHost);
    EXPECT_EQ(pair.near->LocalAddr(), pair.far->RemoteAddr());
    EXPECT_EQ(pair.near->RemoteAddr(), pair.far->LocalAddr());
  }
}

TEST(Tcp, ExplainsBadAddresses) {
  for (const auto& [address, reason] : {std::pair{"localhost", "missing port"},
                                        {"[::1]", "missing port"},
                                        {"::1:80", "too many colons"},
                                        {"127.0.0.1:70000", "invalid port"},
                                        {"127.0.0.1:1", "Connection refused"}}) {
    const Error error = ErrorOf(Dial(Context(), address));
    EXPECT_THAT(error.Text(), HasSubstr(reason));
    EXPECT_NE(error.As<NetError>(), nullptr);
  }
}

TEST(Tcp, DialEndsWithItsContext) {
  // A listener with a full backlog leaves further connects hanging.
  Address address = Must(Resolve(Context(), "127.0.0.1:0")).front();
  const Fd listening(socket(AF_INET, SOCK_STREAM, 0));
  ASSERT_EQ(bind(listening.Get(), address.Raw(), address.size), 0);
  ASSERT_EQ(listen(listening.Get(), 0), 0);
  // Port 0 was bound, so the port actually assigned has to be read back before anyone can dial it.
  getsockname(listening.Get(), address.Raw(), &address.size);

  std::vector<SocketPtr> backlog;
  // Connections that succeed are kept open so that they go on filling the backlog. The loop ends
  // at the first timeout after at least one success; a timeout before that proves nothing about
  // the backlog and is tried again.
  for (;;) {
    const auto [ctx, cancel] = Context().WithTimeout(50ms);
    Result<SocketPtr> socket = Dial(ctx, address.String());
    if (!socket) {
      EXPECT_TRUE(socket.error().As<NetError>()->Timeout());
      if (!backlog.empty()) break;
    } else {
      backlog.push_back(std::move(*socket));
    }
  }

  const auto [ctx, cancel] = Context().WithTimeout(Duration::max());
  // The cancellation may come before Dial begins or while it hangs, and both must give the same
  // error.
  const std::jthread canceller([&] { cancel(); });
  EXPECT_EQ(ErrorOf(Dial(ctx, address.String())), ErrCancelled);
}

TEST(Tcp, BytesSurviveSignalsAndPartialTransfers) {
  const socketPair pair;
  std::string sent(16 << 20, '\0');
  // Marks every 251st byte with the low byte of its position, so that the comparison can tell one
  // stretch of the data from another.
  for (size_t i = 0; i < sent.size(); i += 251) sent[i] = static_cast<char>(i);
  const std::jthread writer([&] { Must(pair.near->Write(sent)); });

  std::string received(sent.size(), '\0');
  for (std::span<char> rest = received; !rest.empty();) {
    // At least one byte, so the loop always advances. The pieces shrink with what is left: 5592406
    // bytes of the 16777216 first, then 3728271. The first five exceed 1 MiB, so five dumps are
    // taken.
    const size_t piece = std::min(rest.size(), 1 + rest.size() / 3);
    Must(ReadFull(*pair.far, rest.first(piece)));
    rest = rest.subspan(piece);
    if (piece > 1 << 20) AllStacks();  // interrupts the blocked writer
  }
  EXPECT_TRUE(received == sent);
}

TEST(Tcp, WritesFailWithoutSignalWhenTheOtherEndIsGoneOrStalls) {
  const std::string block(1 << 20, 'x');
  socketPair gone, stalled;
  gone.far.reset();
  stalled.near->LimitStall(100ms);
  // The longer limit must not lift the shorter one already set, or writing to the end that never
  // reads would go on blocking.
  stalled.near->LimitStall(1h);
  for (Socket* socket : {gone.near.get(), stalled.near.get()}) {
    // Early writes may still succeed, as the system buffers them or has not yet learnt that the
    // other end is gone.
    EXPECT_TRUE(Eventually([&] { return !socket->Write(block); }));
    EXPECT_THAT(ErrorOf(socket->Write(block)).Text(), HasSubstr("Broken pipe"));
  }
}

TEST(Tcp, LingeringEndsWithTheOtherEndOrAtItsLimit) {
  socketPair pair;
  pair.near->Linger(1ms);
  std::string byte = "x";
  // The far end is still open, so the first Linger could only end at its limit. This read shows
  // that it also ended the near end's stream.
  EXPECT_EQ(ErrorOf(pair.far->Read(byte)), ErrEndOfStream);
  pair.far.reset();
  pair.near->Linger(Duration::max());

  const socketPair limited;
  limited.near->LimitStall(1ms);
  // With the far end open and no limit of its own, this Linger returns only because of the stall
  // limit.
  limited.near->Linger(Duration::max());
}

}  // namespace
}  // namespace korvane
