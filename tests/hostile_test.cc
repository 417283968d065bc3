// The agent, short of descriptors, against callers that mean it harm. Gaps between samples and the
// agent's memory depend on the machine, so they are printed rather than asserted.

#include <unistd.h>

#include <deque>
#include <random>

#include <nlohmann/json.hpp>

#include "tests/harness.h"

namespace korvane {
namespace {

using nlohmann::json;

RawPeer connected() {
  RawPeer peer(agentAddress);
  peer.Handshake();
  return peer;
}

RawFrame request(uint32_t id, const RawChunks& args, uint32_t timeToLive = ~0U) {
  return RawRequest(id, "korvane", args, timeToLive);
}

// Not all of them: on a slow machine, each call would then make the next one slower still.
const RawChunks someSamples{{"readSamples", "", Hex("05000000")}};

void expiredCalls() {
  RawPeer peer = connected();
  // Times to live alternate between 0 and 1. No answer is read before the connection closes.
  for (uint32_t id = 0; id < 2000; ++id) peer.Send(request(id, someSamples, id % 2));
}

void hangUps() {
  for (int i = 0; i < 200; ++i) {
    RawPeer peer = connected();
    peer.Send(request(2, someSamples));
    // Odd rounds hang up after one frame has come back, even rounds without waiting for any.
    if (i % 2) peer.Receive();
  }
}

void neverReading() {
  // Holds the connections open until all four have sent everything, so their answers pile up
  // unread.
  std::deque<RawPeer> peers;
  for (int i = 0; i < 4; ++i) {
    RawPeer& peer = peers.emplace_back(connected());
    for (uint32_t id = 0; id < 500; ++id) peer.Send(request(id, someSamples));
    for (uint32_t id = 0; id < 1000; ++id) peer.Send({0xd0, id});
  }
}

void unreadErrors() {
  std::deque<RawPeer> peers;
  for (int i = 0; i < 4; ++i) {
    RawPeer& peer = peers.emplace_back(connected());
    for (uint32_t id = 0; id < 600; ++id) {
      // 600 method names of 60,000 bytes make 36 MB for each connection.
      peer.Send(request(id, {{std::string(60'000, 'm'), "", ""}}));
    }
  }
}

void silentConnections() {
  std::deque<RawPeer> peers;
  for (int i = 0; i < 3000; ++i) {
    peers.emplace_back(agentAddress);
    // Drops the newest, so the first 900 stay open throughout, and each later one closes as soon
    // as it is made.
    if (peers.size() > 900) peers.pop_back();  // to stay within our own descriptor limit
  }
  // The 900 held connections exceed the agent's 256 descriptors, so one more caller must get no
  // handshake.
  EXPECT_FALSE(RawPeer(agentAddress).Handshake());
}

void unfinishedCalls() {
  RawPeer peer = connected();
  for (uint32_t id = 0; id < 256; ++id) {
    // None of these 256 calls ever ends. Odd ids stop within the method's name, even ids after it.
    peer.Send(request(id, {id % 2 ? Texts{"read"} : Texts{"readSys", ""}, true}));
  }
  for (uint32_t id = 256; id < 20'256;) {
    for (int i = 0; i < 100; ++i) peer.Send(request(id++, {{"readSys", ""}, /*more=*/true}));
    // While the first 256 calls stay open, all 20,000 later ones must be refused. Reading after
    // each hundred keeps the refusals from piling up.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(peer.ReceiveAnswer(), "03 server busy");
  }
}

void endlessArgument() {
  RawPeer peer = connected();
  peer.Send(request(2, {{"readSys", ""}, /*more=*/true}));
  // Up to 60 MB for one argument, and no fragment is marked as the last, so only a limit on size
  // can bring the answer.
  for (int i = 0; i < 1000; ++i) peer.Send(RawContinuation(2, {{std::string(60'000, 'x')}, true}));
  EXPECT_EQ(peer.ReceiveAnswer(), "06 request too large");
}

void reusedIds() {
  for (uint32_t i = 0; i < 50; ++i) {
    RawPeer peer = connected();
    for (uint32_t n = 0; n < 20; ++n) {
      // The same id is opened twenty times without being finished, with times to live cycling
      // through 0, 1 and 2. The complete call below then reuses it once more.
      peer.Send(request(7, {{"readSys", ""}, /*more=*/true}, (i + n) % 3));
    }
    peer.Send(request(7, someSamples));
  }
}

void madeUpNames() {
  RawPeer peer = connected();
  for (uint32_t i = 0; i < 3000; ++i) {
    // Shakes hands again on the same connection under a new name each time, so anything the agent
    // keeps per caller or per service would grow by 3000 entries.
    ASSERT_TRUE(peer.Handshake(fmt::format("name-{}:1", i)));
    peer.Send(RawRequest(i, fmt::format("service-{}", i), {{"m", "", ""}}));
    ASSERT_THAT(peer.ReceiveAnswer(), testing::StartsWith("06 no handler"));
  }
}

void badChecksums() {
  RawPeer peer = connected();
  for (uint32_t id = 0; id < 100; ++id) {
    // Odd ids open with one kind of checksum field and continue with the other; even ids use the
    // same kind throughout.
    peer.Send(request(id, {{"readSys", ""}, /*more=*/true, Hex(id % 2 ? "00" : "03 00000000")}));
    for (int i = 0; i < 10; ++i) peer.Send(RawContinuation(id, {{"x"}, true, Hex("03 00000000")}));
  }
  EXPECT_TRUE(peer.Sync());
}

void damagedConversations() {
  const std::string sound =
      RawInit(0x01, 1, {{"host_port", "a:1"}, {"process_name", "p"}}).Bytes() +
      request(2, {{"readSys", ""}, true}).Bytes() +
      RawContinuation(2, {{"", Hex("01000000")}}).Bytes() + RawFrame{0xd0, 3}.Bytes() +
      request(4, {{"readSys"}, true}).Bytes() + RawError(4, 0xff, "\n\x1b[2J").Bytes();
  // A fixed seed gives the same damage on every run, so a failure can be repeated.
  std::mt19937 random(1);
  for (size_t at = 0; at < sound.size(); ++at) {
    std::string damaged = sound;
    damaged[at] = static_cast<char>(random());
    // Each position gets a connection of its own, closed right after sending. Position 8 sends
    // just the first 8 bytes; position 9 sends everything, with byte 9 replaced.
    connected().SendBytes(at % 4 ? damaged : sound.substr(0, at));
  }
}

void monstrousTexts() {
  std::deque<RawPeer> peers;
  for (int i = 0; i < 50; ++i) {
    // The number at the end keeps the names distinct. These callers stay connected while the agent
    // is questioned below.
    peers.emplace_back(agentAddress)
        .Handshake(std::string(i % 2 ? 65'000 : 290, '\xff') + std::to_string(i));
  }
  RawPeer peer = connected();
  // Repeated brackets are JSON nested ever deeper, ff is never valid in UTF-8, and repeated quotes
  // are broken JSON.
  for (const char filler : {'[', '\xff', '"'}) {
    const std::string text(60'000, filler);
    for (const std::string& method : Texts{"_fernwire_introspect", "_fernwire_runtime", text}) {
      peer.Send(request(2, {{method, "", ""}, /*more=*/true}));
      // The fifteenth fragment ends the call, after 900,000 bytes of argument. The two built-in
      // methods must still answer with a JSON object.
      for (int i = 0; i < 15; ++i) peer.Send(RawContinuation(2, {{text}, i < 14}));
      EXPECT_THAT(peer.ReceiveAnswer().substr(0, 20),
                  testing::StartsWith(method == text ? "06 " : "{"));
    }
  }
}

// With the connections at their limit, every descriptor that these calls open is the sampler's.
void stackDumps() {
  std::deque<RawPeer> peers;
  while (peers.emplace_back(agentAddress).Handshake()) continue;
  RawPeer& peer = peers.front();
  for (uint32_t id = 0; id < 64; ++id) {
    peer.Send(request(id, {{"_fernwire_runtime", "", R"({"includeTaskStacks":true})"}}));
  }
  // Counts only frames whose payload starts with a zero byte, up to one for each of the 64 calls.
  // If the connection ends early, value() throws and the loop cannot spin.
  for (int answered = 0; answered < 64;) answered += peer.Receive().value().payload[0] == 0;
}

// The name becomes part of the test's name, where GoogleTest allows no spaces or punctuation.
struct abuse {
  const char* name;
  void (*run)();
};

class Hostile : public EndToEnd, public testing::WithParamInterface<abuse> {
 protected:
  // An ordinary call succeeds, and nothing is left of anyone but the connection that asks.
  bool Recovered(size_t socketsBefore) const {
    // Counted before this check opens connections of its own. One left from the previous try may
    // still be closing, which only means another try.
    if (CountSockets(std::to_string(agent->Pid())) != socketsBefore) return false;
    // Parsing without exceptions turns an error text such as "03 server busy" into a value that is
    // not an object, so the check fails and is tried again.
    const json state = json::parse(
        AskAgent("_fernwire_introspect", R"({"includeEmptyPeers":true})"), nullptr, false);
    return state.is_object() && state["numConnections"] == 1 && state["rootPeers"].size() == 1 &&
           state["subChannels"].size() == 1 && AskAgent("readSys", Hex("00000000")).size() == 41;
  }
};

TEST_P(Hostile, CallersCannotHarmTheAgent) {
  StartAgent({}, {.descriptorLimit = 256});
  // Taken before any caller connects, as the level that each round has to return to.
  const size_t socketsBefore = CountSockets(std::to_string(agent->Pid()));
  // The second round starts from whatever the first left behind, so lasting growth shows when the
  // two printed lines are compared.
  for (int round = 1; round <= 2; ++round) {
    GetParam().run();
    ASSERT_TRUE(Eventually([&] { return Recovered(socketsBefore); }))
        << agent->Err().substr(0, 5000);
    fmt::print("round {}: {} KiB resident, {} at the peak, {} threads\n", round,
               agent->Status("VmRSS"), agent->Status("VmHWM"), agent->Status("Threads"));
  }

  const Time over = Time::Now();
  std::vector<Samples::Sample> samples;
  ASSERT_TRUE(Eventually([&] {
    samples = ReadAllSamples().newestFirst;
    // Waits for a sample taken after the last round, so that the history examined below reaches
    // past the end of the abuse.
    return samples[0].Sys.CaptureTime - over > 0s;
  }));
  Duration longestGap{};
  for (size_t i = 0; i < samples.size(); ++i) {
    // Both processes have been running since before the first sample, so one that lacks either was
    // not taken in full.
    for (const pid_t pid : {getpid(), agent->Pid()}) {
      EXPECT_TRUE(samples[i].Proc.Find(pid) && samples[i].Task.Find(pid))
          << "sample " << i << " is incomplete";
    }
    // The newest comes first, so each sample is subtracted from the one before it, and the first
    // has nothing to be compared with.
    if (i > 0)
      longestGap =
          std::max(longestGap, samples[i - 1].Sys.CaptureTime - samples[i].Sys.CaptureTime);
  }
  fmt::print("longest gap: {}\n", FormatDuration(longestGap));

  EXPECT_EQ(agent->Interrupt(), 0);
  std::istringstream errors(agent->Err());
  for (std::string line; std::getline(errors, line);) {
    // Skips the date and time, as in "2017/03/01 12:00:00 ", which is 20 characters with its final
    // space.
    ASSERT_THAT(line.substr(20), testing::StartsWith("OnError: "));
    // damagedConversations sends an escape sequence in an error message; the raw escape character
    // must not reach the log, where a terminal would obey it.
    ASSERT_FALSE(line.contains('\x1b'));
  }
}

INSTANTIATE_TEST_SUITE_P(
    , Hostile,
    testing::Values(abuse{"ExpiredCalls", expiredCalls}, abuse{"HangUps", hangUps},
                    abuse{"NeverReading", neverReading}, abuse{"UnreadErrors", unreadErrors},
                    abuse{"SilentConnections", silentConnections},
                    abuse{"UnfinishedCalls", unfinishedCalls},
                    abuse{"EndlessArgument", endlessArgument}, abuse{"ReusedIds", reusedIds},
                    abuse{"MadeUpNames", madeUpNames}, abuse{"BadChecksums", badChecksums},
                    abuse{"DamagedConversations", damagedConversations},
                    abuse{"MonstrousTexts", monstrousTexts}, abuse{"StackDumps", stackDumps}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace korvane
