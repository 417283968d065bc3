// Calls, from both sides.

#include <future>
#include <thread>

#include "fernwire/raw/handler.h"
#include "fernwire/testing/channel_fixture.h"

namespace korvane::fernwire {
namespace {

using Calls = ChannelFixture;
using testing::ElementsAre;

const std::string zeroSpan(25, '\0');

TEST_F(Calls, ARequestHasItsExactBytes) {
  const ChannelPtr client = NewClient();
  RawServer server = RawServerFor(client);
  const auto [traced, cancel] =
      ContextBuilder().SetTimeout(1h).SetExternalSpan(7, 0, 0, true).SetShardKey("ctx").Build();
  const OutboundCallPtr call = Must(client->BeginCall(traced, server.address, "svc", "123",
                                                      {.ShardKey = "own", .RoutingDelegate = "d"}));
  server.peer.Send(RawResponse(2, {{"", "two", "three"}}));
  const raw::Answer answer = Must(raw::WriteArgs(call, "45", "6789"));
  EXPECT_EQ(std::pair(answer.Arg2, answer.Arg3),
            (std::pair<std::string, std::string>("two", "three")));

  RawFrame request = server.peer.Receive().value();
  EXPECT_THAT(request.payload.substr(1, 4), testing::AllOf(testing::Gt(BigEndian(3'500'000, 4)),
                                                           testing::Lt(BigEndian(3'600'000, 4))));
  request.payload.replace(1, 4, "live");
  EXPECT_EQ(request.Bytes(), Hex("0064 03 00 00000002 0000000000000000  00 'live'"
                                 "0000000000000007 0000000000000000 0000000000000007 01  03'svc'"
                                 "04 02'as' 03'raw' 02'cn' 06'client' 02'rd' 01'd' 02'sk' 03'ctx'"
                                 "03 e3069283 0003'123' 0002'45' 0004'6789'"));
}

TEST_F(Calls, ARequestFollowsItsChannelsOptions) {
  const ChannelPtr client = NewClient(
      {.DefaultConnectionOptions = {.ChecksumType = ChecksumTypeCrc32}, .TraceSampleRate = 0});
  RawServer server = RawServerFor(client);
  Start(*client, server.address, "123", "456789");
  // From the span's flags on.
  EXPECT_EQ(server.peer.Receive().value().payload.substr(29),
            Hex("00 03'svc' 02 02'as' 03'raw' 02'cn' 06'client'"
                "01 cbf43926 0003'123' 0000 0006'456789'"));
}

TEST_F(Calls, AnswersHaveTheirExactBytes) {
  const ChannelPtr server = NewServer();
  RawPeer peer = RawClientOf(server);
  const std::string span = "0000000000000001 0000000000000002 0000000000000003 81";
  // In the request's checksum type, with its argument scheme, and with a span of zeros.
  peer.Send({0x03, 5,
             Hex("00 0036ee80" + span +
                 "03'svc' 01 02'as' 04'json' 01 a462943f 0004'echo' 0004'1234' 0005'56789'")});
  EXPECT_EQ(peer.Receive().value().Bytes(),
            (RawFrame{0x04, 5,
                      Hex("00 00") + zeroSpan +
                          Hex("01 02'as' 04'json' 01 cbf43926 0000 0004'1234' 0005'56789'")}
                 .Bytes()));

  peer.Send({0x03, 5, Hex("00 0036ee80" + span + "03'a\"b' 00 00 0002 0aff 0000 0000")});
  EXPECT_EQ(peer.Receive().value().payload,
            Hex("06" + span + R"(0031 'no handler for service "a\"b" and method "\n\xff"')"));
  EXPECT_EQ(server->IntrospectState().SubChannels.size(), 1U)
      << "an unknown service made a sub-channel";

  peer.Send(RawRequest(5, "svc", {{std::string(65'000, '\1'), "", ""}}));
  EXPECT_THAT(peer.ReceiveAnswer(), testing::StartsWith("06 no handler"));
}

TEST_F(Calls, WorkByAddressOrNameAtAnySize) {
  const ChannelPtr client = NewClient(), v4 = NewServer(), v6 = NewServer({}, "[::1]:0");
  std::string large(3'000'000, '\0');
  for (size_t i = 0; i < large.size(); i += 997) large[i] = static_cast<char>(i);
  for (const std::string& address :
       {AddressOf(v4), AddressOf(v6), "localhost" + AddressOf(v4).substr(9)}) {
    EXPECT_EQ(Must(Call(*client, address, "echo")), "");
    EXPECT_TRUE(Must(Call(*client, address, "echo", large)) == large);
  }
}

TEST_F(Calls, ShareAConnectionBothWaysAndDoNotWaitForASlowOne) {
  const ChannelPtr a = NewServer(), b = NewServer();
  const OutboundCallPtr slow = Start(*a, AddressOf(b), "hold", "slow");
  const HeldCall held = NextHeld();
  EXPECT_EQ(held.call->CallerName(), "svc");
  EXPECT_EQ(held.call->RemotePeer().HostPort, AddressOf(a));
  EXPECT_EQ(getFernwireParams(held.ctx)->call.lock(), held.call);
  {
    std::array<std::jthread, 8> callers;
    for (size_t i = 0; i < callers.size(); ++i) {
      callers[i] = std::jthread([&, i] {
        for (size_t round = 0; round < 10; ++round) {
          const std::string arg(round * round * 2000, static_cast<char>(i));
          EXPECT_TRUE(Must(i % 2 ? Call(*a, AddressOf(b), "echo", arg)
                                 : Call(*b, AddressOf(a), "echo", arg)) == arg);
        }
      });
    }
  }
  EXPECT_EQ(a->IntrospectState().NumConnections, 1U);
  Must(Echo(*held.call));
  EXPECT_EQ(Must(Finish(slow)), "slow");
  EXPECT_EQ(held.ctx.Err(), Error(ErrCancelled));
}

TEST_F(Calls, AreRefusedBeforeAnythingIsSent) {
  const ChannelPtr client = NewClient();
  RawServer server = RawServerFor(client);
  const auto refusal = [&](const Context& context, std::string_view service, size_t methodSize) {
    return ErrorOf(
        client->BeginCall(context, server.address, service, std::string(methodSize, 'm')));
  };
  EXPECT_EQ(refusal(Context(), "svc", 1), ErrTimeoutRequired);
  EXPECT_EQ(refusal(NewContext(0s).first, "svc", 1), ErrTimeout);
  const Context cancelled = NewContext(Patience).first;
  EXPECT_EQ(refusal(cancelled, "svc", 1), ErrCancelled);
  EXPECT_EQ(refusal(ctx, "svc", 16385), ErrMethodTooLarge);
  EXPECT_EQ(refusal(ctx, std::string(256, 's'), 1), typed::ErrBufferFull);
  EXPECT_EQ(ErrorOf(client->BeginCall(ctx, "", "svc", "m")), errBlankHostPort);

  const OutboundCallPtr call =
      Must(client->BeginCall(ctx, server.address, "svc", std::string(16384, 'm')));
  const Error outOfOrder = ErrorOf(call->Arg3Writer());
  EXPECT_EQ(outOfOrder.Text(),
            "attempting write outside of expected state, in reqResWriterPreArg2 expected "
            "reqResWriterPreArg3");
  EXPECT_EQ(ErrorOf(call->Arg2Writer()), outOfOrder);
  EXPECT_EQ(ErrorOf(call->Response().Arg3Reader()).Text(),
            "attempting read outside of expected state, in reqResReaderPreArg1 expected "
            "reqResReaderPreArg3");

  const OutboundCallPtr misused = Must(client->BeginCall(ctx, server.address, "svc", "m"));
  ArgWriter* arg2 = Must(misused->Arg2Writer());
  Must(arg2->Close());
  EXPECT_FALSE(arg2->Close());

  const auto [ending, cancel] = NewContext(Patience);
  const OutboundCallPtr unsent = Must(client->BeginCall(ending, server.address, "svc", "m"));
  Must(ArgWriteHelper(unsent->Arg2Writer()).Write(""));
  cancel();
  EXPECT_EQ(ErrorOf(ArgWriteHelper(unsent->Arg3Writer()).Write("")), ErrCancelled);

  EXPECT_EQ(server.connection->NumPendingOutbound(), 0U);
  EXPECT_TRUE(server.peer.Sync());
}

TEST_F(Calls, EveryWaitEndsWithItsContext) {
  const ChannelPtr client = NewClient();
  const RawServer deaf = RawServerFor(client);
  const auto call = [&](const Context& context, size_t size) {
    return ErrorOf(
        raw::Call(context, *client, deaf.address, "svc", "m", "", std::string(size, 'x')));
  };
  // The first waits for its answer, the second for room to send.
  for (const size_t size : {1, 20'000'000}) {
    const auto [brief, unused] = NewContext(20ms);
    EXPECT_EQ(call(brief, size), ErrTimeout);

    const auto [endless, cancel] = NewContext(Duration::max());
    auto waiting = std::async(std::launch::async, call, endless, size);
    ASSERT_TRUE(Eventually([&] { return deaf.connection->NumPendingOutbound() == 1; }));
    cancel();
    EXPECT_EQ(waiting.get(), ErrCancelled);
  }
}

TEST_F(Calls, AnErrorFrameEndsItsCallAndAProtocolErrorAll) {
  const ChannelPtr client = NewClient();
  RawServer server = RawServerFor(client);
  const std::array calls = {
      Start(*client, server.address, "m"), Start(*client, server.address, "m"),
      Start(*client, server.address, "m"), Start(*client, server.address, "m")};
  server.peer.Send(RawResponse(2, {{"", "", "half"}, /*more=*/true}));
  server.peer.Send(RawError(2, 0x03, "server busy"));
  EXPECT_EQ(ErrorOf(Finish(calls[0])), ErrServerBusy);

  // What follows a bad checksum must not hold up the connection, though the call is still held.
  server.peer.Send(RawResponse(3, {{"", "", "x"}, true}));
  for (int i = 0; i < 5; ++i) {
    server.peer.Send(RawContinuation(3, {{"x"}, true, Hex("01 00000000")}, 0x14));
  }
  EXPECT_EQ(ErrorOf(Finish(calls[1])), errMismatchedChecksumTypes);

  server.peer.Send(RawError(99, 0xff, "%s {}"));
  EXPECT_EQ(ErrorOf(Finish(calls[2])).Text(), "fernwire error ErrCodeProtocol: %s {}");
  EXPECT_EQ(ErrorOf(Finish(calls[3])).Text(), "fernwire error ErrCodeProtocol: %s {}");
}

TEST_F(Calls, OneThatIsAbandonedOrMalformedEndsAtOnce) {
  const ChannelPtr server = NewServer();
  RawPeer peer = RawClientOf(server);
  const auto flood = [&](uint32_t id, const std::string& checksum) {
    peer.Send(RawRequest(id, "svc", {{"hold", "x"}, /*more=*/true}));
    for (int i = 0; i < 10; ++i) peer.Send(RawContinuation(id, {{"x"}, true, Hex(checksum)}));
  };

  flood(1, "00");
  const Context abandoned = NextHeld().ctx;
  EXPECT_TRUE(peer.Sync());
  EXPECT_EQ(abandoned.Err(), Error(ErrCancelled));

  flood(2, "03 00000000");
  const HeldCall malformed = NextHeld();
  EXPECT_EQ(ErrorOf(Echo(*malformed.call)), errMismatchedChecksumTypes);
  EXPECT_TRUE(peer.Sync());
  EXPECT_EQ(malformed.ctx.Err(), Error(ErrCancelled));
  Must(malformed.call->Response().SendSystemError(Error("told you")));
  EXPECT_FALSE(malformed.call->Response().SendSystemError(Error("twice")));
  EXPECT_EQ(peer.ReceiveAnswer(), "05 told you");

  // These never reach a handler, and get no answer.
  peer.Send(RawRequest(3, "svc", {{"echo", "", ""}, false, Hex("04")}));
  peer.Send(RawRequest(4, "svc", {{"echo", "", ""}, false, Hex("03 00000000")}));
  ASSERT_TRUE(Eventually([&] {
    return log->Has("Couldn't decode initial fragment.") && log->Has("Couldn't read method.");
  }));
  EXPECT_TRUE(peer.Sync());
}

TEST_F(Calls, AHandlerLearnsThatItsCallerHasGone) {
  const ChannelPtr server = NewServer();
  RawClientOf(server).Send(RawRequest(1, "svc", {{"hold", "", ""}}));
  const HeldCall held = NextHeld();
  EXPECT_TRUE(Eventually([&] { return held.ctx.Err() == Error(ErrCancelled); }));
  EXPECT_EQ(ErrorOf(Echo(*held.call)).Text(), "fernwire error ErrCodeNetwork: EOF");
}

TEST_F(Calls, AnIdIsFreeAfterItsAnswerOrTimeOutButNotBefore) {
  const ChannelPtr server = NewServer();
  RawPeer peer = RawClientOf(server);
  for (int i = 0; i < 200; ++i) {
    peer.Send(RawRequest(1, "svc", {{i % 2 ? "echo" : "unknown", "", "again"}}));
    ASSERT_THAT(peer.ReceiveAnswer(), testing::StartsWith(i % 2 ? "again" : "06 "));
  }

  const auto timedOut = [&](uint32_t timeToLive) {
    peer.Send(RawRequest(1, "svc", {{"hold", "", "old"}}, timeToLive));
    HeldCall held = NextHeld();
    EXPECT_TRUE(Eventually([&] {
      return server->IntrospectState()
                 .RootPeers.at(peer.LocalAddr())
                 .InboundConnections[0]
                 .InboundExchange.Count == 0;
    }));
    return held;
  };
  Must(timedOut(0).call->Response().SendSystemError(Error("late")));
  EXPECT_EQ(peer.ReceiveAnswer(), "05 late");

  peer.Send(RawRequest(1, "svc", {{"hold", "", "cut off"}, /*more=*/true}, /*timeToLive=*/0));
  const HeldCall cutOff = NextHeld();
  InboundCallResponse& takenEarly = cutOff.call->Response();
  EXPECT_EQ(ErrorOf(raw::ReadArgs(*cutOff.call)), ErrTimeout);

  const HeldCall older = timedOut(0), old = timedOut(50);
  peer.Send(RawRequest(1, "svc", {{"hold", "", "ne"}, /*more=*/true}));
  const HeldCall renewed = NextHeld();
  ASSERT_EQ(ErrorOf(older.call->Response().SendSystemError(Error("not yours"))), ErrTimeout);
  ASSERT_EQ(ErrorOf(takenEarly.SendSystemError(Error("nor this"))), ErrTimeout);
  EXPECT_EQ(ErrorOf(Echo(*old.call)), ErrTimeout);

  peer.Send(RawRequest(1, "svc", {{"echo", "", ""}}));
  EXPECT_EQ(peer.ReceiveAnswer(),
            "ff inbound request is already active; possible duplicate client id");
  peer.Send(RawContinuation(1, {{"w"}}));
  Must(Echo(*renewed.call));
  EXPECT_EQ(peer.ReceiveAnswer(), "new");
  EXPECT_EQ(peer.ReceiveAnswer(), "closed");
}

struct scriptedHandler final : raw::Handler {
  Result<raw::Res> Handle(const Context&, const raw::Args& args) override {
    if (args.Arg3 == "fail") return Error("no");
    if (args.Arg3 == "busy") return raw::Res{.SystemErr = ErrServerBusy, .IsErr = true};
    return raw::Res{.IsErr = args.Arg3 == "app",
                    .Arg2 = fmt::format("{} {} {}", args.Caller, args.Format, args.Method)};
  }
  void OnError(const Context&, const Error& error) override { (void)errors.Push(error); }

  Queue<Error> errors{10};
};

TEST_F(Calls, TheRawAdapterPassesOnEveryKindOfOutcome) {
  const ChannelPtr client = NewClient(), server = NewServer();
  const auto handler = std::make_shared<scriptedHandler>();
  server->Register(raw::Wrap(handler), "echo");
  const auto call = [&](const char* arg3) {
    return raw::Call(ctx, *client, AddressOf(server), "svc", "echo", "", arg3);
  };

  const raw::Answer answer = Must(call("app"));
  EXPECT_EQ(answer.Arg2, "client raw echo");
  EXPECT_TRUE(answer.Response->ApplicationError());
  EXPECT_EQ(answer.Response->Format(), "raw");
  EXPECT_FALSE(Must(call("")).Response->ApplicationError());
  EXPECT_EQ(ErrorOf(call("fail")).Text(), "fernwire error ErrCodeUnexpected: no");
  EXPECT_EQ(ErrorOf(call("busy")), ErrServerBusy);

  RawPeer peer = RawClientOf(server);
  peer.Send(RawRequest(1, "svc", {{"echo", ""}}));
  EXPECT_EQ(handler->errors.Pop(), Error(errNoMoreFragments));
  peer.Send(RawRequest(2, "svc", {{"echo", "", ""}}, /*timeToLive=*/0));
  EXPECT_EQ(handler->errors.Pop(), Error(ErrTimeout));
}

TEST_F(Calls, AnApplicationErrorCannotBeSetOnceTheAnswerHasBegun) {
  const ChannelPtr client = NewClient(), server = NewServer();
  const OutboundCallPtr call = Start(*client, AddressOf(server), "hold");
  const HeldCall held = NextHeld();
  Must(held.call->Response().Arg2Writer());
  const Error tooLate = ErrorOf(held.call->Response().SetApplicationError());
  EXPECT_THAT(tooLate.Text(),
              testing::EndsWith("in reqResWriterPreArg3 expected reqResWriterPreArg2"));
  EXPECT_EQ(ErrorOf(held.call->Response().SendSystemError(ErrServerBusy)), tooLate);
}

// Reports what it sees, by a clock that gains a second at every reading.
struct observed {
  ChannelOptions Options() const {
    return {.StatsReporter = stats,
            .TimeNow =
                [ticks = std::make_shared<std::atomic<int>>()] {
                  return Time(++*ticks, 0, Zone::UTC());
                },
            .TraceReporter = traces};
  }

  // Waits for `count` reports, and takes them.
  Texts Take(size_t count) const {
    EXPECT_TRUE(Eventually([&] { return stats->reports.Lock()->size() >= count; }));
    return std::exchange(*stats->reports.Lock(), {});
  }

  std::shared_ptr<StatsCapture> stats = std::make_shared<StatsCapture>();
  std::shared_ptr<TraceCapture> traces = std::make_shared<TraceCapture>();
};

std::string describe(const TraceData& t) {
  return fmt::format("{} {}@{} -> {}@{}, {} {}, {}={} {}={}", t.Method, t.Source.ServiceName,
                     t.Source.HostPort, t.Target.ServiceName, t.Target.HostPort,
                     t.Annotations.at(0).Key, t.Annotations.at(1).Key,
                     t.BinaryAnnotations.at(0).Key, t.BinaryAnnotations[0].Value,
                     t.BinaryAnnotations.at(1).Key, t.BinaryAnnotations[1].Value);
}

TEST_F(Calls, AreCountedTimedAndTracedOnBothSides) {
  const observed calling, serving;
  const ChannelPtr client = NewClient(calling.Options()), server = NewServer(serving.Options());
  server->Register(raw::Wrap(std::make_shared<scriptedHandler>()), "m");
  const std::string address = AddressOf(server);
  const std::string in = " calling-service=client endpoint=m",
                    out = " target-endpoint=m target-service=svc";
  const std::string recvd = "inbound.calls.recvd" + in, served = "inbound.calls.latency 1s" + in;
  const std::string sent = "outbound.calls.send" + out,
                    attempt = "outbound.calls.per-attempt.latency 1s" + out;

  Must(Call(*client, address, "m"));
  EXPECT_THAT(serving.Take(3), ElementsAre(recvd, served, "inbound.calls.success" + in));
  EXPECT_THAT(calling.Take(4), ElementsAre(sent, attempt, "outbound.calls.latency 1s" + out,
                                           "outbound.calls.success" + out));
  const TraceData near = calling.traces->traces.Lock()->at(0),
                  far = serving.traces->traces.Lock()->at(0);
  EXPECT_EQ(describe(near),
            fmt::format("m client@0.0.0.0:0 -> svc@{}, cs cr, cn=client as=raw", address));
  EXPECT_EQ(describe(far), fmt::format("m svc@{0} -> svc@{0}, sr ss, cn=client as=raw", address));
  EXPECT_EQ(near.Span, far.Span);

  // An attempt that will be retried, then a last one that ends in an application error.
  Must(client->RunWithRetry(ctx, [&](const Context& context, RequestState& request) -> Result<> {
    const OutboundCallPtr call =
        TRY(client->BeginCall(context, address, "svc", "m", {.RequestState = &request}));
    const Result<raw::Answer> answer =
        raw::WriteArgs(call, "", request.Attempt == 1 ? "busy" : "app");
    if (answer) return {};
    EXPECT_THAT(serving.Take(2), ElementsAre(recvd, served));
    return answer.error();
  }));
  EXPECT_THAT(serving.Take(3), ElementsAre(recvd, served, "inbound.calls.app-errors" + in));
  EXPECT_THAT(calling.Take(8),
              ElementsAre(sent, attempt, sent, attempt, "outbound.calls.latency 4s" + out,
                          "outbound.calls.retries retry-count=1" + out,
                          "outbound.calls.per-attempt.app-errors" + out,
                          "outbound.calls.app-errors" + out));

  Must(client->BeginCall(ctx, address, "svc", "m", {.Format = "http"}));
  EXPECT_THAT(calling.Take(1), ElementsAre("outbound.calls.send target-service=svc"));
}

TEST_F(Calls, RaceClosesTimeOutsAndDisconnects) {
  for (size_t round = 0; round < 12; ++round) {
    ChannelPtr client = NewClient(), server = NewServer();
    const std::string address = AddressOf(server);
    std::atomic<size_t> finished = 0;
    std::array<std::jthread, 6> callers;
    for (size_t i = 0; i < callers.size(); ++i) {
      callers[i] = std::jthread([&, i, client] {
        for (size_t n = 0; n < 10; ++n, ++finished) {
          const std::string arg((i + n) % 3 * 70'000, static_cast<char>(n));
          const auto [timed, cancel] = NewContext(n % 2 ? 100ms : static_cast<int>(i + n) * 100us);
          const auto answer = raw::Call(timed, *client, address, "svc", "echo", "", arg);
          EXPECT_TRUE(!answer || answer->Arg3 == arg);
        }
      });
    }
    RawClientOf(server).Send(RawRequest(1, "svc", {{"echo", "", "cut off"}, /*more=*/true}));
    ASSERT_TRUE(Eventually([&] { return finished >= 4 * round; }));
    if (round % 3 != 0) client->Close();
    if (round % 3 != 1) server.reset();
    client.reset();
  }
}

}  // namespace
}  // namespace korvane::fernwire
