// Handshakes, pings, broken peers and closing.

#include <future>

#include "fernwire/raw/handler.h"
#include "fernwire/testing/channel_fixture.h"
#include "platform/tcp.h"

namespace korvane::fernwire {
namespace {

using Connections = ChannelFixture;

const TextPairs identity = {{"host_port", "far:1"}, {"process_name", "raw"}};

bool knowsNobody(const ChannelPtr& channel) {
  const RuntimeState state = channel->IntrospectState({.IncludeEmptyPeers = true});
  return state.NumConnections == 0 && state.RootPeers.empty();
}

// Whether the other end takes more than the sockets' buffers hold, without a reset.
bool isStillRead(RawPeer& peer) {
  for (int i = 0; i < 100; ++i) {
    if (!peer.Send({0x05, 1, std::string(60'000, 'x')})) return false;
  }
  return true;
}

TEST_F(Connections, TheHandshakeHasItsExactBytes) {
  const ChannelPtr server = NewServer({.ProcessName = "proc[1]"});
  RawPeer peer(AddressOf(server));
  peer.Send(RawInit(0x01, 77, identity, /*version=*/3));
  EXPECT_EQ(peer.Receive().value().Bytes(), RawInit(0x02, 77,
                                                    {{"fernwire_language", "c++"},
                                                     {"fernwire_language_version", "23"},
                                                     {"fernwire_version", "1.0.5"},
                                                     {"host_port", AddressOf(server)},
                                                     {"process_name", "proc[1]"}})
                                                .Bytes());

  // A frame of an unknown type is passed over, and reserved bytes are not echoed.
  peer.Send({0x05, 1, "?"});
  peer.SendBytes(Hex("0010 d0 ee 00000009 eeeeeeeeeeeeeeee"));
  EXPECT_EQ(peer.Receive().value().Bytes(), Hex("0010 d1 00 00000009 0000000000000000"));
}

TEST_F(Connections, APeerWithoutAUsableAddressIsKnownByItsSocket) {
  const ChannelPtr server = NewServer();
  for (const std::string& announced :
       {std::string(), std::string("0.0.0.0:0"), std::string(60'000, 'x')}) {
    const RawPeer peer = RawClientOf(server, announced);
    EXPECT_TRUE(server->IntrospectState()
                    .RootPeers.at(peer.LocalAddr())
                    .InboundConnections.at(0)
                    .IsEphemeral);
  }
}

TEST_F(Connections, ABadOpeningIsExplainedAndLeavesNothingBehind) {
  const std::pair<std::string, std::string> cases[] = {
      {RawInit(0x01, 1, identity, 1).Bytes(), "ff Unsupported protocol version 1 from peer"},
      {RawInit(0x01, 1, {identity[1]}).Bytes(), "ff Header host_port is required"},
      {RawInit(0x01, 1, {identity[0]}).Bytes(), "ff Header process_name is required"},
      {RawFrame{0xd0, 1}.Bytes() + RawInit(0x01, 1, identity).Bytes(),
       "ff connection state is not active"},
      {RawFrame{0x01, 1, "short"}.Bytes(), "closed"},
      {RawInit(0x02, 1, identity).Bytes(), "closed"},
      {RawFrame{0xff, 1, "short"}.Bytes(), "closed"},
      {std::string(16, '\0'), "closed"},
  };
  const ChannelPtr server = NewServer();
  for (const auto& [opening, answer] : cases) {
    RawPeer peer(AddressOf(server));
    peer.SendBytes(opening);
    EXPECT_EQ(peer.ReceiveAnswer(), answer);
    EXPECT_EQ(peer.ReceiveAnswer(), "closed");
    EXPECT_TRUE(answer == "closed" || isStillRead(peer)) << "a reset could cost it the answer";
    EXPECT_TRUE(knowsNobody(server));
  }

  RawPeer early(AddressOf(server));
  early.Send(RawRequest(1, "svc", {{"echo", "", ""}}));
  EXPECT_EQ(early.ReceiveAnswer(), "04 connection not ready");
  EXPECT_TRUE(early.Handshake());
}

TEST_F(Connections, ABadAnswerFailsTheHandshake) {
  const std::pair<RawFrame, std::string> cases[] = {
      {RawError(1, 0x03, "later"), "fernwire error ErrCodeBusy: later"},
      {RawError(9, 0xff, "never"), "fernwire error ErrCodeProtocol: never"},
      {{0x02, 1, "short"}, "fernwire error ErrCodeNetwork: failed to read initRes from frame"},
      {RawInit(0x02, 1, identity, 3), "fernwire error ErrCodeNetwork: EOF"},
  };
  const ChannelPtr client = NewClient();
  const auto listener = Must(Listen("127.0.0.1:0"));
  for (const auto& [answer, error] : cases) {
    auto dialled =
        std::async(std::launch::async, [&] { return client->Connect(ctx, listener->Addr()); });
    {
      RawPeer peer(Must(listener->Accept()));
      EXPECT_EQ(peer.Receive().value().id, 1U);
      peer.Send(answer);
      EXPECT_EQ(peer.ReceiveAnswer(),
                error.ends_with("EOF") ? "ff unsupported protocol version 3 from peer" : "closed");
      EXPECT_TRUE(error.ends_with("EOF") || !isStillRead(peer)) << "the failed dial lingers";
    }
    EXPECT_EQ(ErrorOf(dialled.get()).Text(), error);
    EXPECT_TRUE(knowsNobody(client));
  }

  const auto [brief, cancel] = NewContext(10ms);
  EXPECT_EQ(ErrorOf(client->Connect(brief, listener->Addr())), ErrTimeout) << "unanswered";
  EXPECT_EQ(ErrorOf(client->Connect(brief, listener->Addr())), ErrTimeout) << "not even dialled";
}

TEST_F(Connections, RepeatedHandshakesListAConnectionOnce) {
  const ChannelPtr server = NewServer();
  {
    RawPeer peer = RawClientOf(server, "first:1");
    for (const char* name : {"first:1", "second:2", "third:3"}) EXPECT_TRUE(peer.Handshake(name));
    peer.Send(RawRequest(1, "svc", {{"echo", "", "still here"}}));
    EXPECT_EQ(peer.ReceiveAnswer(), "still here");

    const PeerStates peers = server->IntrospectState({.IncludeEmptyPeers = true}).RootPeers;
    ASSERT_EQ(peers.size(), 1U);
    EXPECT_EQ(peers.at("first:1").InboundConnections.size(), 1U);
  }
  EXPECT_TRUE(Eventually([&] { return knowsNobody(server); }));
  EXPECT_TRUE(Eventually([&] { return log->Has("Removed peer first:1 from root peer list"); }));
}

TEST_F(Connections, APeerDialledUnderAnotherNameIsForgottenToo) {
  const ChannelPtr client = NewClient();
  std::optional server = RawServerFor(client, "elsewhere:1");
  const OutboundCallPtr call = Start(*client, server->address, "m");
  EXPECT_EQ(server->peer.Receive().value().type, 0x03);
  server.reset();
  EXPECT_EQ(ErrorOf(Finish(call)).Text(), "fernwire error ErrCodeNetwork: EOF");
  EXPECT_TRUE(Eventually([&] { return knowsNobody(client); }));
}

TEST_F(Connections, AnExchangeThatOutlivesItsConnectionMakesNoPeer) {
  const ChannelPtr server = NewServer();
  std::optional peer = RawClientOf(server);
  peer->Send(RawRequest(1, "svc", {{"hold", "", ""}}, /*timeToLive=*/0));
  std::optional held = NextHeld();
  ASSERT_TRUE(Eventually([&] { return log->Has("due to timeout"); }));
  peer.reset();
  ASSERT_TRUE(Eventually([&] { return knowsNobody(server); }));

  // Its send queue waits for the exchange, while that of a later connection closes.
  const std::string later = RawClientOf(server).LocalAddr();
  ASSERT_TRUE(Eventually([&] { return log->Has("Closing send channel.") && knowsNobody(server); }));
  EXPECT_THAT(log->With("Closing send channel."), testing::ElementsAre(testing::EndsWith(later)));
  held.reset();
  ASSERT_TRUE(Eventually([&] { return log->With("Closing send channel.").size() == 2; }));
  EXPECT_TRUE(knowsNobody(server));
}

TEST_F(Connections, ThoseThatCloseBeforeTheyAreRecordedAreNotKept) {
  const ChannelPtr client = NewClient();
  const auto listener = Must(Listen("127.0.0.1:0"));
  for (int round = 0; round < 100; ++round) {
    auto dialled =
        std::async(std::launch::async, [&] { return client->Ping(ctx, listener->Addr()); });
    RawPeer(Must(listener->Accept())).AnswerHandshake();
    EXPECT_FALSE(dialled.get());
    ASSERT_TRUE(Eventually([&] { return knowsNobody(client); }));
  }
}

TEST_F(Connections, AFailedPingClosesItsConnection) {
  const ChannelPtr client = NewClient(), server = NewServer();
  Must(client->Ping(ctx, AddressOf(server)));

  RawServer silent = RawServerFor(client);
  const auto [brief, cancel] = NewContext(10ms);
  EXPECT_EQ(ErrorOf(client->Ping(brief, silent.address)), ErrTimeout);
  EXPECT_EQ(silent.peer.Receive().value().Bytes(), (RawFrame{0xd0, 2}.Bytes()));
  EXPECT_EQ(silent.peer.ReceiveAnswer(), "closed");
}

TEST_F(Connections, AWriteErrorFailsTheCallsWhileTheReaderIsHeldUp) {
  const ChannelPtr client = NewClient();
  std::optional server = RawServerFor(client);
  const std::string address = server->address;
  const OutboundCallPtr unread = Start(*client, address, "m"),
                        waiting = Start(*client, address, "m");
  for (size_t i = 0; i <= callBufferSize; ++i) {
    server->peer.Send(RawResponse(2, {{""}, /*more=*/true}));
  }
  ASSERT_TRUE(Eventually(
      [&] { return log->With("forwarding outbound messageTypeCallRes").size() > callBufferSize; }));

  const ConnectionPtr c = std::exchange(server, std::nullopt)->connection;
  ASSERT_TRUE(Eventually([&] {
    (void)c->SendSystemError(1, {}, ErrTimeout);
    return log->Has("site=write frames");
  }));
  EXPECT_THAT(ErrorOf(Finish(waiting)).Text(), testing::HasSubstr("ErrCodeNetwork: write tcp"));
}

TEST_F(Connections, AClosingOneGetsNoNewCall) {
  const ChannelPtr client = NewClient(), server = NewServer();
  const OutboundCallPtr keepsItOpen = Start(*client, AddressOf(server), "hold");
  Must(Must(client->rootPeers().Get(AddressOf(server))->GetConnection(ctx))->Close());
  EXPECT_EQ(Must(Call(*client, AddressOf(server), "echo", "anew")), "anew");
}

TEST_F(Connections, EachStateRefusesWhatItMust) {
  const ChannelPtr client = NewClient();
  const RawServer server = RawServerFor(client);
  Connection& c = *server.connection;
  EXPECT_EQ(ErrorOf(c.sendInit(ctx)), errConnectionAlreadyActive);
  EXPECT_EQ(ErrorOf(c.SendSystemError(1, {}, Error(std::string(70'000, 'x')))).Text(),
            "failed to create outbound error frame");

  Must(c.Close());
  EXPECT_EQ(c.readState(), connectionClosed);
  EXPECT_EQ(ErrorOf(c.Close()).Text(), "connection must be Active to Close");
  EXPECT_EQ(ErrorOf(c.sendInit(ctx)), ErrConnectionClosed);
  EXPECT_EQ(ErrorOf(c.beginCall(ctx, "svc", "m", {})), ErrConnectionClosed);
  EXPECT_EQ(ErrorOf(c.SendSystemError(1, {}, ErrTimeout)).Text(),
            "failed to send error frame, connection state connectionClosed");
  ASSERT_TRUE(Eventually([&] { return log->Has("Closing send channel."); }));
  EXPECT_EQ(ErrorOf(c.ping(ctx)), ErrInvalidConnectionState);
}

TEST_F(Connections, AnOrderlyCloseWaitsForInboundThenOutboundCalls) {
  const ChannelPtr near = NewServer(), far = NewServer();
  const OutboundCallPtr inbound = Start(*far, AddressOf(near), "hold", "in");
  const HeldCall servedNear = NextHeld();

  near->Close();
  EXPECT_EQ(near->State(), ChannelStartClose);
  EXPECT_EQ(ErrorOf(Call(*far, AddressOf(near), "echo")), ErrChannelClosed);
  // A handler may still need to call out.
  const OutboundCallPtr outbound = Start(*near, AddressOf(far), "hold", "out");
  const HeldCall servedFar = NextHeld();

  Must(Echo(*servedNear.call));
  EXPECT_EQ(Must(Finish(inbound)), "in");
  Must(Echo(*servedFar.call));
  EXPECT_EQ(Must(Finish(outbound)), "out");
  EXPECT_TRUE(near->Closed());
  EXPECT_EQ(ErrorOf(near->Connect(ctx, AddressOf(far))), errInvalidStateForOp);
}

TEST_F(Connections, AChannelWithOnlyOutboundCallsLeftIsInboundClosed) {
  const ChannelPtr client = NewClient(), server = NewServer();
  OutboundCallPtr call = Start(*client, AddressOf(server), "hold");
  client->Close();
  EXPECT_EQ(client->State(), ChannelInboundClosed);
  call.reset();
  EXPECT_TRUE(client->Closed());
}

TEST_F(Connections, OneDialledWhileClosingAndNeverUsedStillCloses) {
  const ChannelPtr closing = NewServer(), far = NewServer();
  const OutboundCallPtr inbound = Start(*far, AddressOf(closing), "hold");
  std::optional served = NextHeld();
  OutboundCallPtr outbound = Start(*closing, AddressOf(far), "hold");
  closing->Close();

  const ConnectionPtr unused = Must(closing->Connect(ctx, AddressOf(far)));
  EXPECT_EQ(unused->readState(), connectionStartClose);
  const auto listener = Must(Listen("127.0.0.1:0"));
  auto overtaken =
      std::async(std::launch::async, [&] { return closing->Connect(ctx, listener->Addr()); });
  RawPeer slow(Must(listener->Accept()));

  served.reset();
  EXPECT_TRUE(Eventually([&] { return closing->State() == ChannelInboundClosed; }));
  slow.AnswerHandshake();
  overtaken.wait();
  outbound.reset();
  EXPECT_TRUE(Eventually([&] { return closing->Closed(); }));
}

TEST_F(Connections, TheLastAnswerOfAClosingConnectionArrives) {
  const std::string large(1 << 20, 'x');
  for (const bool isError : {true, false}) {
    ChannelPtr server = NewServer();
    RawPeer peer = RawClientOf(server);
    peer.Send(RawRequest(1, "svc", {{"hold", "", ""}}));
    const HeldCall held = NextHeld();
    server.reset();

    Must(raw::WriteResponse(held.call->Response(), isError
                                                       ? raw::Res{.SystemErr = Error("last words")}
                                                       : raw::Res{.Arg3 = large}));
    ASSERT_TRUE(
        Eventually([&] { return log->With("Closing send channel.").size() == (isError ? 1 : 2); }));
    peer.Send({0x05});
    EXPECT_TRUE(peer.ReceiveAnswer() == (isError ? "05 last words" : large));
    EXPECT_EQ(peer.ReceiveAnswer(), "closed");

    // A caller may be writing still, and a reset would fail the answers that it has yet to read.
    ASSERT_TRUE(isStillRead(peer));
  }
}

TEST_F(Connections, AClosingOneWaitsForAHandlerToExplainItsFailure) {
  for (const bool inReading : {true, false}) {
    const ChannelPtr server = NewServer();
    RawPeer peer = RawClientOf(server);
    peer.Send(RawRequest(1, "svc", {{"hold", "no third argument"}}));
    const HeldCall held = NextHeld();
    server->Close();

    if (inReading) {
      EXPECT_EQ(ErrorOf(Echo(*held.call)), errNoMoreFragments);
    } else {
      ArgWriter* writer = Must(held.call->Response().Arg2Writer());
      Must(writer->Close());
      EXPECT_FALSE(writer->Close());
    }
    EXPECT_TRUE(held.call->Response().SendSystemError(Error("why")));
    EXPECT_EQ(peer.ReceiveAnswer(), "05 why");
    EXPECT_TRUE(server->Closed());
  }
}

TEST_F(Connections, DroppingAChannelAlsoEndsUnfinishedHandshakes) {
  ChannelPtr server = NewServer();
  RawPeer mute(AddressOf(server));
  RawPeer idle = RawClientOf(server);
  server.reset();
  EXPECT_EQ(mute.ReceiveAnswer(), "closed");
  EXPECT_EQ(idle.ReceiveAnswer(), "closed");
}

}  // namespace
}  // namespace korvane::fernwire
