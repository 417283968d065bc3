/*
 * Runs the built client as a child process and checks its exit status, output and profiles.
 * RunAgainst plays the agent on a thread: it answers the client's opening frame, then gives a
 * prepared frame to whatever follows. It leaves the child in `client` and the last payload
 * received in `request`, where the test inspects them. Cases that need a silent, absent or
 * interrupted conversation start the client themselves.
 */
#include <thread>

#include "platform/tcp.h"
#include "tests/harness.h"

namespace korvane {
namespace {

using testing::HasSubstr;

const std::string timedOut = "fernwire error ErrCodeTimeout: timeout\n";

// The time of an answer, encoded at 2017-03-01 12:00:00.5 UTC by an agent one hour east of it.
const std::string answerTime = Hex(
    "10 ff81 05 01 01 04'Time' 01 ff82 00 00 00  13 ff82 00 0f 01 0000000ed048aec0 1dcd6500 003c");

// The client against an agent that the test plays.
class Client : public EndToEnd {
 protected:
  // Runs the client until it is answered with `frame` in time, which on a loaded machine can take
  // several runs. Gives its status.
  int RunAgainst(const RawFrame& frame, Texts flags = {}) {
    flags.insert(flags.begin(), clientPath);
    for (int run = 0; run < 100; ++run) {
      // Listening begins before the client starts, so a connection made before the thread reaches
      // Accept waits in the backlog instead of being refused.
      const auto listener = Must(Listen(agentAddress));
      client.emplace(flags);
      std::jthread playing([&] {
        Result<SocketPtr> socket = listener->Accept();
        if (!socket) return;
        RawPeer peer(std::move(*socket));
        while (const std::optional<RawFrame> received = peer.Receive()) {
          request = received->payload;
          peer.Send(received->type == 0x01 ? RawInit(0x02, 1, {}) : frame);
        }
      });
      const int status = client->Wait();
      // Comes after Wait so that it cannot cut off a client still connecting, and before the
      // jthread joins at the end of the run, which would hang on an Accept that nobody answers.
      // The join also settles `request` before the test reads it.
      Must(listener->Close());
      if (!client->Err().contains(timedOut)) return status;
    }
    return -1;
  }

  static RawFrame Answer(const std::string& stream) { return RawResponse(2, {{"", "", stream}}); }

  std::optional<Child> client;
  std::string request;
};

TEST_F(Client, PrintsItsLinesInAnyZone) {
  // POSIX rules count hours west of Greenwich, so CET-1 is one hour ahead of UTC. That equals the
  // answer's offset, and the zone's name is printed. EST5 differs, so the offset stands in for the
  // name, while 12:00:00.5 UTC still shows as 13:00:00.5.
  for (const auto& [rule, time] :
       {std::pair{"CET-1", "13:00:00.5 +0100 CET"}, {"EST5", "13:00:00.5 +0100 +0100"}}) {
    const ScopedTimeZone zone(rule);
    EXPECT_EQ(RunAgainst(Answer(answerTime + Hex("03 06 00 00")), {"-c", "-2"}), 0);
    // The -2 given to -c travels as 32 bits, low byte first: fffffffe becomes feffffff.
    EXPECT_THAT(request, testing::EndsWith(Hex("0007'readSys' 0000 0004 feffffff")));
    EXPECT_EQ(client->Out(),
              fmt::format("Recv time: 2017-03-01 {}\nneed to decode 0 samples <nil>\n"
                          "Idle:  0 0 0 0 0 0\nUsr:  0 0 0 0 0 0\nSys:  0 0 0 0 0 0\n"
                          "Nice:  0 0 0 0 0 0\nIOWait:  0 0 0 0 0 0\n",
                          time));
    EXPECT_EQ(client->Err(), "");
  }
}

TEST_F(Client, FailsWithOneLineAndNoSummary) {
  EXPECT_EQ(RunAgainst(RawError(2, 0x05, "two\nlines")), 2);
  EXPECT_EQ(client->Out(), "");
  EXPECT_EQ(client->Err(), "fernwire error ErrCodeUnexpected: two\\nlines\n");

  // The stream ends right after a count of ffffffff, which is 4294967295, so the very first sample
  // meets EOF.
  EXPECT_EQ(RunAgainst(Answer(answerTime + Hex("07 06 00 fcffffffff"))), 2);
  EXPECT_THAT(client->Out(), testing::EndsWith("\nneed to decode 4294967295 samples <nil>\n"));
  EXPECT_EQ(client->Err(), "cannot decode sample 1 of 4294967295: EOF\n");

  Child refused({clientPath});
  EXPECT_EQ(refused.Wait(), 2);
  EXPECT_THAT(refused.Err(),
              testing::AnyOf("dial tcp 127.0.0.1:1971: Connection refused\n", timedOut));

  // Nobody accepts, yet the kernel completes the connection, so the client gets as far as waiting
  // for an answer.
  const auto mute = Must(Listen("127.0.0.1:0"));
  Child unanswered({clientPath, "-host", mute->Addr()});
  EXPECT_EQ(unanswered.Wait(), 2);
  EXPECT_EQ(unanswered.Out() + unanswered.Err(), timedOut);

  Child misused({clientPath, "-c"});
  EXPECT_EQ(misused.Wait(), 2);
  EXPECT_THAT(misused.Err(),
              HasSubstr("hostport to fetch samples from (default \"127.0.0.1:1971\")"));
}

#ifdef KORVANE_TCMALLOC

TEST_F(Client, FinishesItsCpuProfileOnEveryExit) {
  const TempDir dir;
  for (const int status : {0, 2}) {
    const std::string profile = dir.Path() / std::to_string(status);
    EXPECT_EQ(RunAgainst(Answer(status == 0 ? answerTime + Hex("03 06 00 00") : ""),
                         {"-cpuprofile", profile}),
              status);
    EXPECT_THAT(ReadFile(profile), HasSubstr("korvane-client"))
        << "the memory map, which comes last";
    EXPECT_EQ(std::ranges::count(client->Err(), '\n'), status == 0 ? 0 : 1);
    ProfileReport(clientPath, profile);
  }
}

TEST_F(Client, WritesAHeapProfileWhenInterrupted) {
  const TempDir dir;
  const std::string profile = dir.Path() / "heap";
  const auto listener = Must(Listen(agentAddress));
  // The interrupt has to come within the client's 100 ms.
  ASSERT_TRUE(Eventually([&] {
    client.emplace(Texts{clientPath, "-memprofile", profile});
    RawPeer peer(Must(listener->Accept()));
    peer.Receive();
    // A client that timed out first exits with 2, and the next try starts a fresh one.
    return client->Interrupt() == 0;
  }));
  EXPECT_THAT(ProfileReport(clientPath, profile), HasSubstr(" korvane::"));
}

#endif

}  // namespace
}  // namespace korvane
