/*
 * Asks a running server for its introspection over a raw connection and checks the JSON that comes
 * back. The cases cover the full shape of the channel's answer, options that must have no effect,
 * the limit of one answer being built at a time, and the figures of the process. The raw peer lets
 * a test choose message ids, deadlines and malformed options.
 */
#include "fernwire/introspection.h"

#include <latch>
#include <thread>

#include <nlohmann/json.hpp>

#include "fernwire/testing/channel_fixture.h"
#include "testing/real_listener.h"

namespace korvane::fernwire {
namespace {

using nlohmann::json;

class Introspection : public ChannelFixture {
 protected:
  static json ask(RawPeer& peer, std::string_view method, const std::string& options) {
    // The id, 9, shows up in the channel's answer, as the inbound exchange of this very call.
    peer.Send(RawRequest(9, "svc", {{std::string(method), "", options}}));
    const std::string answer = peer.ReceiveAnswer();
    EXPECT_TRUE(answer.ends_with("}\n")) << answer;
    return json::parse(answer);
  }
};

TEST_F(Introspection, ShowsTheWholeChannel) {
  const ChannelPtr server = NewServer({.ProcessName = "p"}),
                   other = NewClient({.ProcessName = "q"});
  server->GetSubChannel("custom").SetHandler(HandlerFunc(nullptr));
  // This peer has no connection, so its score is the largest uint64_t, and it shows among the root
  // peers because empty ones are asked for.
  Must(server->Peers().Add("idle:1"));
  // The byte \xff is not valid UTF-8, so the answer must show U+FFFD in its place.
  RawPeer peer = RawClientOf(server, "far\xff:1");

  json state =
      ask(peer, IntrospectMethod, R"({"includeExchanges": true, "INCLUDEEMPTYPEERS": true})");
  EXPECT_THAT(state["createdStack"].get<std::string>(),
              testing::HasSubstr("korvane::fernwire::NewChannel("));
  // What differs from run to run.
  state.erase("createdStack");
  state["otherChannels"]["client"][0].erase("createdStack");
  state["rootPeers"]["far\uFFFD:1"]["inboundConnections"][0].erase("id");

  json expected = json::parse(R"({
    "localPeer": {"ProcessName": "p", "IsEphemeral": false, "ServiceName": "svc"},
    "subChannels": {
      "custom": {"service": "custom", "isolated": false, "handler": {"type": "overriden"}},
      "svc": {"service": "svc", "isolated": false, "handler": {
        "type": "methods", "methods": ["_fernwire_introspect", "_fernwire_runtime", "echo", "hold"]}}},
    "rootPeers": {
      "idle:1": {"hostPort": "idle:1", "outboundConnections": [], "inboundConnections": [],
                 "chosenCount": 0, "scCount": 1},
      "far\ufffd:1": {"hostPort": "far\ufffd:1", "outboundConnections": [], "chosenCount": 0, "scCount": 0,
        "inboundConnections": [{"connectionState": "connectionActive", "isEphemeral": false,
          "inboundExchange": {"name": "inbound", "count": 1, "exchanges": [{"id": 9, "messageType": 3}]},
          "outboundExchange": {"name": "outbound", "count": 0}}]}},
    "peers": [{"hostPort": "idle:1", "score": 18446744073709551615}],
    "numConnections": 1,
    "otherChannels": {"svc": [], "client": [{"localPeer": {
      "HostPort": "0.0.0.0:0", "ProcessName": "q", "IsEphemeral": false, "ServiceName": "client"}}]}
  })");
  json& connection = expected["rootPeers"]["far\uFFFD:1"]["inboundConnections"][0];
  expected["localPeer"]["HostPort"] = connection["localHostPort"] = AddressOf(server);
  connection["remoteHostPort"] = peer.LocalAddr();
  // The diff is a JSON Patch: an empty array when both are equal, and otherwise a list of what
  // differs.
  EXPECT_EQ(json::diff(expected, state), json::array());

  other->Close();
  Must(server->Peers().Remove("idle:1"));
  state = ask(peer, IntrospectMethod, "");
  EXPECT_EQ(state["otherChannels"]["client"], json::array());
  EXPECT_EQ(state.at("peers"), nullptr);
}

TEST_F(Introspection, OptionsThatDoNotDecodeStayOff) {
  const ChannelPtr server = NewServer();
  Must(server->Peers().Add("idle:1"));
  RawPeer peer = RawClientOf(server);
  // In turn: no text, a byte that is not JSON, deep nesting that never closes, an object that
  // breaks off, a value inside an array, a key one level too deep, and no outer object.
  for (const std::string& options : Texts{
           "", "\xff", std::string(60'000, '['), R"({"includeEmptyPeers": true)",
           R"({"includeEmptyPeers": [true]})", R"({"a": {"includeEmptyPeers": true}})", "[true]"}) {
    const json state = ask(peer, IntrospectMethod, options);
    EXPECT_FALSE(state["rootPeers"].contains("idle:1"));
    EXPECT_FALSE(state.dump().contains("\"exchanges\""));
  }
}

// While its channel closes it, nobody can report on that channel.
struct slowToClose final : RealListener {
  Result<> Close() override {
    closing.count_down();
    released.wait();
    return RealListener::Close();
  }

  std::latch closing{1}, released{1};
};

TEST_F(Introspection, IsBuiltForOneCallAtATime) {
  // With two places, two answers being built at once would take both, and the echo below could not
  // be served.
  const ChannelPtr server = NewServer({.MaxInboundCalls = 2}), other = NewClient();
  RawPeer peer = RawClientOf(server);
  auto listener = std::make_unique<slowToClose>();
  slowToClose& slow = *listener;
  Must(other->Serve(std::move(listener)));
  const std::jthread closer([&] { other->Close(); });
  slow.closing.wait();

  // One gets stuck in its work. The other only waits, so it frees its place at its deadline.
  for (const uint32_t id : {1, 2}) {
    peer.Send(RawRequest(id, "svc", {{std::string(IntrospectMethod), "", ""}}, /*timeToLive=*/200));
  }
  uint32_t id = 3;
  // Asks again with a fresh id until the echo comes back, passing over other answers. This is an
  // expectation and not an assertion, so that a failure still goes on to release the listener;
  // otherwise `closer` could never be joined.
  EXPECT_TRUE(Eventually([&] {
    peer.Send(RawRequest(id++, "svc", {{"echo", "", "served"}}));
    return peer.ReceiveAnswer() == "served";
  }));
  slow.released.count_down();
}

TEST_F(Introspection, ShowsTheProcess) {
  const ChannelPtr server = NewServer();
  RawPeer peer = RawClientOf(server);
  const json plain = ask(peer, RuntimeMethod, "");
  EXPECT_GE(plain["numTasks"], 5);
  EXPECT_GE(plain["numCPU"], 1);
  EXPECT_EQ(plain["numForeignCalls"], 0);
  EXPECT_GT(plain["memoryStats"]["residentBytes"], 1 << 20);
  EXPECT_FALSE(plain.contains("taskStacks"));

  // Base64 has three forms for a text, by where it begins.
  const std::string stacks =
      ask(peer, RuntimeMethod, R"({"includeTaskStacks": true})")["taskStacks"];
  const std::string_view name = "Connection::readFrames";
  // 18 bytes make 24 Base64 characters without padding, but these match where the piece starts at
  // a multiple of 3 in the stacks. If the name starts at offset 7, the piece from 2 starts at 9
  // and is found.
  EXPECT_TRUE(std::ranges::any_of(std::array{0, 1, 2}, [&](int from) {
    return stacks.contains(Base64(name.substr(from, 18)));
  }));
}

}  // namespace
}  // namespace korvane::fernwire
