/*
 * Builds clients and servers that talk over TCP and, once a test ends, checks that nothing of them
 * is left. The channels made here share one counting frame pool and one log capture, which lets
 * TearDown find leaks by counting. Start and Finish split a call so that a test can act in
 * between, while Call runs it whole. A call of "hold" waits in a queue until the test takes it.
 */
#include "fernwire/testing/channel_fixture.h"

#include <future>

#include "fernwire/raw/handler.h"
#include "platform/tcp.h"

namespace korvane::fernwire {

void ChannelFixture::TearDown() {
  // Closing first lets the loop end once the queue is empty. Calls that the test never took are
  // dropped there, so they cannot keep frames or connections alive during the checks.
  held_->Close();
  while (held_->Pop()) continue;
  EXPECT_TRUE(Eventually([this] { return pool->outstanding == 0; })) << "frames remain";
  // Compared with the count from the fixture's construction, so sockets that were open before the
  // test are not taken for leaks.
  EXPECT_TRUE(Eventually([this] { return CountSockets("self") == socketsBefore_; }))
      << "sockets remain";
  for (const char* name : {"read-", "write-", "accept"}) {
    EXPECT_TRUE(Eventually([name] { return !AnyThreadNamed(name); })) << name << " threads remain";
  }
  // Every channel and every connection holds the pool.
  EXPECT_TRUE(Eventually([this] { return pool.use_count() == 1; })) << "connections remain";
}

ChannelPtr ChannelFixture::newChannel(const char* service, ChannelOptions options) {
  // Replaces any pool or logger that the test has put in its options, since TearDown relies on
  // this pool.
  options.DefaultConnectionOptions.FramePool = pool;
  options.Logger = Logger(log);
  return Must(NewChannel(service, std::move(options)));
}

ChannelPtr ChannelFixture::NewClient(ChannelOptions options) {
  return newChannel("client", std::move(options));
}

ChannelPtr ChannelFixture::NewServer(ChannelOptions options, std::string_view hostPort) {
  ChannelPtr server = newChannel("svc", std::move(options));
  server->Register(HandlerFunc([](const Context&, InboundCall& call) { (void)Echo(call); }),
                   "echo");
  // The handler shares ownership of the queue and of the call, so the call outlives the handler's
  // return and can be answered later.
  server->Register(HandlerFunc([held = held_](const Context& callCtx, InboundCall& call) {
                     (void)held->Push({callCtx, call.shared_from_this()});
                   }),
                   "hold");
  Must(server->ListenAndServe(hostPort));
  return server;
}

OutboundCallPtr ChannelFixture::Start(Channel& client, std::string_view hostPort,
                                      std::string_view method, std::string_view arg3) {
  OutboundCallPtr call = Must(client.BeginCall(ctx, hostPort, "svc", method));
  // The helper closes each argument after writing it, so the request is complete when Start
  // returns.
  Must(ArgWriteHelper(call->Arg2Writer()).Write(""));
  Must(ArgWriteHelper(call->Arg3Writer()).Write(arg3));
  return call;
}

Result<std::string> ChannelFixture::Finish(const OutboundCallPtr& call) {
  std::string arg;
  // Reads the second argument only to get past it: the next Read clears `arg` first.
  TRY(ArgReadHelper(call->Response().Arg2Reader()).Read(arg));
  TRY(ArgReadHelper(call->Response().Arg3Reader()).Read(arg));
  return arg;
}

Result<std::string> ChannelFixture::Call(Channel& client, std::string_view hostPort,
                                         std::string_view method, std::string_view arg3) {
  return TRY(raw::Call(ctx, client, hostPort, "svc", method, "", arg3)).Arg3;
}

Result<> ChannelFixture::Echo(InboundCall& call) {
  raw::Args args = TRY(raw::ReadArgs(call));
  return raw::WriteResponse(call.Response(),
                            {.Arg2 = std::move(args.Arg2), .Arg3 = std::move(args.Arg3)});
}

RawPeer ChannelFixture::RawClientOf(const ChannelPtr& server, const std::string& announced) {
  RawPeer peer(AddressOf(server));
  EXPECT_TRUE(peer.Handshake(announced) && peer.Sync());
  return peer;
}

ChannelFixture::RawServer ChannelFixture::RawServerFor(const ChannelPtr& client,
                                                       const std::string& announced) {
  const auto listener = Must(Listen("127.0.0.1:0"));
  // Connect needs the handshake answer that this thread gives below, so it runs on another thread;
  // waiting for it here would block both sides. The result is collected only after the answer is
  // sent.
  auto dialled = std::async(std::launch::async, [&] {
    return Must(client->rootPeers().GetOrAdd(listener->Addr()))->Connect(ctx);
  });
  RawPeer peer(Must(listener->Accept()));
  peer.AnswerHandshake(announced);
  return {listener->Addr(), std::move(peer), Must(dialled.get())};
}

}  // namespace korvane::fernwire
