// A channel's own life, its limits, its peers and its retries.

#include <deque>
#include <thread>

#include "fernwire/testing/channel_fixture.h"
#include "platform/output.h"
#include "testing/real_listener.h"

namespace korvane::fernwire {
namespace {

using Channels = ChannelFixture;
using testing::ElementsAre;
using testing::EndsWith;

TEST_F(Channels, OptionsAreCheckedAndDefaulted) {
  EXPECT_EQ(ErrorOf(NewChannel("")), ErrNoServiceName);
  EXPECT_EQ(ErrorOf(NewChannel("svc", {{.ChecksumType = ChecksumType{4}}})).Text(),
            "unknown checksum type 4");

  // Given both, the factory wins, and the null it returns becomes the null reporter.
  const ChannelPtr channel = NewClient({.TraceReporter = SimpleTraceReporter(),
                                        .TraceReporterFactory = [](Channel&) { return nullptr; }});
  EXPECT_EQ(channel->PeerInfo().String(),
            fmt::format("client: 0.0.0.0:0(fernwire_test[{}])", getpid()));
  EXPECT_EQ(channel->TraceReporter(), NullReporter());
  auto made = std::make_shared<TraceCapture>();
  EXPECT_EQ(NewClient({.TraceReporterFactory = [&](Channel&) { return made; }})->TraceReporter(),
            made);

  const ChannelPtr server = NewServer();
  // Changed options are not checked until a connection is built from them, which comes after the
  // dial, so a server has to be listening for this error to show.
  channel->ConnectionOptions().ChecksumType = ChecksumType{9};
  EXPECT_EQ(ErrorOf(channel->Ping(ctx, AddressOf(server))).Text(), "unknown checksum type 9");
}

TEST_F(Channels, ServeOnceAndFreeTheirAddressOnClose) {
  const ChannelPtr server = NewServer(), late = NewClient();
  EXPECT_EQ(server->State(), ChannelListening);
  EXPECT_EQ(ErrorOf(server->ListenAndServe("127.0.0.1:0")), errAlreadyListening);
  // Fails in Listen, before Serve can store a listener, so late still counts as never having
  // listened.
  EXPECT_THAT(ErrorOf(late->ListenAndServe(AddressOf(server))).Text(),
              EndsWith("Address already in use"));

  server->Close();
  server->Close();
  late->Close();
  EXPECT_TRUE(server->Closed());
  // The address is free again, so this gets as far as Serve, which stores the listener and only
  // then finds the channel closed. The next call runs into that stored listener.
  EXPECT_EQ(ErrorOf(late->ListenAndServe(AddressOf(server))), errInvalidStateForOp);
  EXPECT_EQ(ErrorOf(late->ListenAndServe("127.0.0.1:0")), errAlreadyListening);
}

// Fails with each errno in turn, where 0 lets the real listener accept.
struct falteringListener final : RealListener {
  explicit falteringListener(std::deque<int> script) : script(std::move(script)) {}

  Result<SocketPtr> Accept() override {
    if (script.empty()) return RealListener::Accept();
    const int number = script.front();
    script.pop_front();
    return number == 0 ? RealListener::Accept() : Error::Make<NetError>("accept", number);
  }

  std::deque<int> script;
};

// Each failure doubles the wait from 5ms and a success resets it: three errors give 5, 10 and
// 20ms, the 0 lets the first client in, and the last two give 5 and 10ms. The second client gets
// in only after them, so by then all five warnings are logged.
TEST_F(Channels, BackOffFromPassingAcceptErrors) {
  const ChannelPtr server = NewClient();
  Must(server->Serve(std::make_unique<falteringListener>(
      std::deque{EMFILE, ENFILE, ENOBUFS, 0, ENOMEM, ECONNABORTED})));
  RawClientOf(server);
  RawClientOf(server);
  EXPECT_THAT(log->With("Accept error, will wait and retry."),
              ElementsAre(EndsWith("=5ms"), EndsWith("=10ms"), EndsWith("=20ms"), EndsWith("=5ms"),
                          EndsWith("=10ms")));
}

TEST(ChannelsDeathTest, AnyOtherAcceptErrorIsFatal) {
  // This style starts the test anew in a child process, as a plain fork would carry over none of
  // the other threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto serve = [] {
    const ChannelPtr server = Must(NewChannel("svc", {.Logger = NewLogger(Stderr())}));
    Must(server->Serve(std::make_unique<falteringListener>(std::deque{EBADF})));
    // The accept loop fails on a thread of its own and ends quietly if the channel is gone, so the
    // channel is kept alive here until the process exits.
    std::this_thread::sleep_for(Patience);
  };
  EXPECT_EXIT(serve(), testing::ExitedWithCode(1),
              "\\[F\\] Unrecoverable accept error, closing server");
}

TEST_F(Channels, AThreadThatCannotStartCostsOneConnectionOrOneCall) {
  const ChannelPtr server = NewServer();
  RawPeer peer = RawClientOf(server);
  const auto echo = [&] {
    peer.Send(RawRequest(1, "svc", {{"echo", "", "served"}}));
    return peer.ReceiveAnswer();
  };
  // Connected ahead of the famine, as a connection needs two threads to start.
  std::optional leaving = RawClientOf(server);
  // Threads left idle by earlier tests would still take calls.
  ASSERT_TRUE(Eventually([] { return !AnyThreadNamed("worker"); }));
  {
    const ThreadFamine famine;
    EXPECT_FALSE(RawPeer(AddressOf(server)).Handshake());
    EXPECT_EQ(echo(), "03 server busy");
    // Closing normally leaves the wait for the send queue to a task. With no thread for one,
    // startCloseSendCh closes the queue itself, and the peer still sees the end.
    leaving->SendBytes(std::string(16, '\0'));
    EXPECT_EQ(leaving->ReceiveAnswer(), "closed");
  }
  EXPECT_EQ(echo(), "served");
  RawClientOf(server);
}

TEST_F(Channels, LimitTheirConnections) {
  const ChannelPtr server = NewServer({.MaxInboundConnections = 2});
  // Sends no handshake but takes up one of the two places, as the permit is taken on accept.
  std::optional<RawPeer> mute(AddressOf(server));
  const RawPeer active = RawClientOf(server);
  EXPECT_EQ(RawPeer(AddressOf(server)).ReceiveAnswer(), "closed");
  mute.reset();
  EXPECT_TRUE(Eventually([&] { return RawPeer(AddressOf(server)).Handshake(); }));
}

TEST_F(Channels, LimitTheirCallsInFlight) {
  const ChannelPtr server = NewServer({.MaxInboundCalls = 2}), client = NewClient();
  std::optional other = RawClientOf(server);
  // A request that never ends keeps its call in flight. It comes over another connection than the
  // client's, so the limit of 2 is shown to hold for the channel, not for each connection.
  other->Send(RawRequest(1, "svc", {{"method without end"}, /*more=*/true}));
  ASSERT_TRUE(other->Sync());
  const OutboundCallPtr second = Start(*client, AddressOf(server), "hold");
  EXPECT_EQ(ErrorOf(Call(*client, AddressOf(server), "echo")), ErrServerBusy);
  other.reset();
  EXPECT_TRUE(Eventually([&] { return Call(*client, AddressOf(server), "echo").has_value(); }));
}

TEST_F(Channels, ACallStopsCountingBeforeItsAnswerArrives) {
  const ChannelPtr server = NewServer({.MaxInboundCalls = 1});
  RawPeer peer = RawClientOf(server);
  // The next request follows as soon as the answer is read, so a call still counted by then would
  // be answered as busy. Many rounds give that race a chance, and odd and even ids cover a served
  // call and a failed one.
  for (uint32_t id = 0; id < 300; ++id) {
    peer.Send(RawRequest(id, "svc", {{id % 2 ? "echo" : "unknown", "", "served"}}));
    ASSERT_NE(peer.ReceiveAnswer(), "03 server busy");
  }
}

TEST_F(Channels, LimitTheBytesOfARequest) {
  const ChannelPtr server = NewServer({.MaxRequestBytes = 100'000}), client = NewClient();
  const auto echo = [&](size_t size) {
    return Call(*client, AddressOf(server), "echo", std::string(size, 'x'));
  };
  // The method counts too: the 4 bytes of echo and 99,997 make 100,001, one over the limit, while
  // 99,996 make exactly 100,000.
  for (const size_t size : {99'997, 5'000'000}) {
    EXPECT_EQ(ErrorOf(echo(size)).Text(), "fernwire error ErrCodeBadRequest: request too large");
  }
  EXPECT_TRUE(echo(99'996)) << "with the method, exactly the limit";

  RawPeer peer = RawClientOf(server);
  const RawChunks endless{{std::string(60'000, 'm')}, /*more=*/true};
  peer.Send(RawRequest(1, "svc", endless));
  // The first 60,000 bytes pass and the next fragment brings them to 120,000, so the refusal comes
  // before the request ends. The nine fragments after that must not upset the connection, as Sync
  // shows.
  for (int i = 0; i < 10; ++i) peer.Send(RawContinuation(1, endless));
  EXPECT_EQ(peer.ReceiveAnswer(), "06 request too large");
  EXPECT_TRUE(peer.Sync());
}

TEST_F(Channels, QueueAsManyFragmentsAsTheirOptionsSay) {
  const ChannelPtr client = NewClient({{.SendBufferSize = 700}});
  const RawServer deaf = RawServerFor(client);
  // More than the default has room for, even with the sockets' buffers.
  Start(*client, deaf.address, "m", std::string(size_t{700} * 65'000, 'x'));
}

TEST_F(Channels, ScorePeersByDirectionAndLoad) {
  const ChannelPtr self = NewServer(), callsIn = NewServer(), dialled = NewServer();
  const auto score = [&](const ChannelPtr& other) {
    const auto scores = self->IntrospectState().Peers;
    return std::ranges::find(scores, AddressOf(other), &SubPeerScore::HostPort)->Score;
  };
  for (const ChannelPtr& other : {callsIn, dialled}) Must(self->Peers().Add(AddressOf(other)));
  EXPECT_EQ(score(callsIn), ~0ULL);

  // callsIn has dialled self, so its score is just its calls in flight. A peer that self had to
  // dial starts from 2147483647 instead.
  Must(callsIn->Ping(ctx, AddressOf(self)));
  Must(self->rootPeers().Get(AddressOf(dialled))->Connect(ctx));
  EXPECT_EQ(score(dialled), 2147483647U);
  OutboundCallPtr first = Start(*self, AddressOf(dialled), "hold");
  // The subchannel picks the lower score, callsIn, so each peer now has one call.
  const OutboundCallPtr second = Must(self->GetSubChannel("svc").BeginCall(ctx, "hold"));
  EXPECT_EQ(score(callsIn), 1U);
  EXPECT_EQ(score(dialled), 2147483647U + 1);

  // A connection closes only once its calls are gone, so the held one has to end before dialled
  // can close and score as unconnected again.
  first.reset();
  NextHeld();
  dialled->Close();
  EXPECT_TRUE(Eventually([&] { return score(dialled) == ~0ULL; }));
}

TEST_F(Channels, SubChannelsServeTheirOwnService) {
  const ChannelPtr server = NewServer(), client = NewClient();
  SubChannel& sub = server->GetSubChannel(
      "other", {[](SubChannel& s) {
        s.SetHandler(HandlerFunc([](const Context&, InboundCall& call) { (void)Echo(call); }));
      }});
  EXPECT_EQ(&server->GetSubChannel("other"), &sub);
  EXPECT_EQ(sub.StatsTags().at("subchannel"), "other");

  SubChannel& remote = client->GetSubChannel("other");
  EXPECT_EQ(ErrorOf(remote.BeginCall(ctx, "anything")), ErrNoPeers);
  Must(remote.Peers().Add(AddressOf(server)));
  EXPECT_EQ(Must(raw::WriteArgs(Must(remote.BeginCall(ctx, "anything")), "", "hi")).Arg3, "hi");

  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(sub.Register(nullptr, "m"),
               "handler for SubChannel\\(other\\) was changed to disallow method registration");
}

TEST_F(Channels, RetryAsTheirOptionsSay) {
  // By default a busy server is tried up to 5 times and a timeout is not retried; under
  // RetryIdempotent a timeout is retried too, here up to the limit of 2.
  const struct {
    RetryOptions options;
    Error failure;
    int attempts;
  } cases[] = {{{}, ErrServerBusy, 5},
               {{}, ErrTimeout, 1},
               {{.MaxAttempts = 1}, ErrServerBusy, 1},
               {{2, RetryIdempotent, 1h}, ErrTimeout, 2}};
  const ChannelPtr client = NewClient();
  const auto run = [&](const RetryOptions& options, const RetriableFunc& attempt) {
    const auto [context, cancel] = ContextBuilder()
                                       .SetTimeout(2h)
                                       .SetRetryOptions(std::make_shared<RetryOptions>(options))
                                       .Build();
    return client->RunWithRetry(context, attempt);
  };
  for (const auto& c : cases) {
    int attempts = 0;
    const Result<> outcome = run(c.options, [&](const Context& context, RequestState& request) {
      EXPECT_EQ(request.Attempt, ++attempts);
      EXPECT_EQ(request.HasRetries(c.failure), attempts < c.attempts);
      // The run has 2h, so a deadline within 1h must come from the attempt's own timeout.
      EXPECT_EQ(context.Deadline() <= After(1h), c.options.TimeoutPerAttempt != 0s);
      return c.failure;
    });
    EXPECT_EQ(ErrorOf(outcome), c.failure);
    EXPECT_EQ(attempts, c.attempts);
  }
  EXPECT_TRUE(
      log->Has("Retrying request after it failed with error fernwire error ErrCodeBusy: server "
               "busy on attempt 1/1"));
  EXPECT_FALSE(run({.MaxAttempts = -1}, [](const Context&, RequestState&) { return Result<>(); }));
}

struct preferTheDead final : ScoreCalculator {
  // Gives 0 to addresses with port 1 and 1 to the server; the lowest score is picked first.
  uint64_t GetScore(const Peer& peer) const override { return !peer.HostPort().ends_with(":1"); }
};

TEST_F(Channels, RetryOnAnotherPeer) {
  const ChannelPtr client = NewClient(), server = NewServer();
  SubChannel& service = client->GetSubChannel("svc");
  service.Peers().SetStrategy(std::make_shared<preferTheDead>());
  for (const std::string& address :
       {AddressOf(server), std::string("127.0.0.1:1"), std::string("127.0.0.2:1")}) {
    Must(service.Peers().Add(address));
  }
  Must(client->RunWithRetry(ctx, [&](const Context& context, RequestState& request) -> Result<> {
    // Two dead peers, then the server. Three attempts suffice only if request, passed to
    // BeginCall, keeps a failed peer from being picked again.
    EXPECT_LE(request.Attempt, 3);
    TRY(raw::WriteArgs(TRY(service.BeginCall(context, "echo", {.RequestState = &request})), "",
                       ""));
    return {};
  }));
}

}  // namespace
}  // namespace korvane::fernwire
