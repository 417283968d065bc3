#pragma once

#include <memory>
#include <string>

#include "fernwire/raw/call.h"
#include "fernwire/testing/doubles.h"
#include "fernwire/wire/arg_helpers.h"
#include "platform/queue.h"
#include "testing/raw_peer.h"
#include "testing/testing.h"

namespace korvane::fernwire {

// Channels over real TCP. After every test it checks that dropping them has left no frame, socket,
// thread or connection behind.
class ChannelFixture : public testing::Test {
 protected:
  // A call that a handler has passed on, for the test to answer or not.
  struct HeldCall {
    Context ctx;
    std::shared_ptr<InboundCall> call;
  };

  void TearDown() override;

  // Of the service "client".
  ChannelPtr NewClient(ChannelOptions options = {});
  // Of the service "svc", with the methods "echo" and "hold".
  ChannelPtr NewServer(ChannelOptions options = {}, std::string_view hostPort = "127.0.0.1:0");
  static std::string AddressOf(const ChannelPtr& channel) { return channel->PeerInfo().HostPort; }

  // The next call of "hold". Nothing of it has been read yet.
  HeldCall NextHeld() { return held_->Pop().value(); }

  // Sends a whole request, to be finished with Finish.
  OutboundCallPtr Start(Channel& client, std::string_view hostPort, std::string_view method,
                        std::string_view arg3 = "");
  // These two give the answer's third argument.
  static Result<std::string> Finish(const OutboundCallPtr& call);
  Result<std::string> Call(Channel& client, std::string_view hostPort, std::string_view method,
                           std::string_view arg3 = "");

  // Answers with the request's arguments.
  static Result<> Echo(InboundCall& call);

  // A raw peer that has completed its handshake with `server`, and is known there.
  static RawPeer RawClientOf(const ChannelPtr& server, const std::string& announced = "0.0.0.0:0");

  // A raw peer that `client` has a connection to.
  struct RawServer {
    std::string address;
    RawPeer peer;
    ConnectionPtr connection;
  };
  RawServer RawServerFor(const ChannelPtr& client, const std::string& announced = "0.0.0.0:0");

  const std::pair<Context, Cancel> patient_ = NewContext(Patience);
  const Context& ctx = patient_.first;
  const std::shared_ptr<LogCapture> log = std::make_shared<LogCapture>();
  const std::shared_ptr<CountingPool> pool = std::make_shared<CountingPool>();

 private:
  ChannelPtr newChannel(const char* service, ChannelOptions options);

  const std::shared_ptr<Queue<HeldCall>> held_ = std::make_shared<Queue<HeldCall>>(1000);
  const size_t socketsBefore_ = CountSockets("self");
};

}  // namespace korvane::fernwire
