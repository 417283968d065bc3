/*
 * Runs the real agent as a child process and judges it from outside: by exit status, output,
 * figures in /proc and answers over the wire. StartAgent leaves the running agent in `agent`,
 * where later steps look at it, while a plain Child serves for starts that should fail or that
 * need special conditions. Calls go through the harness, or through a RawPeer where a test needs a
 * faulty call or a peer that does not read. States that take time are awaited with Eventually.
 */
#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include "platform/address.h"
#include "platform/tcp.h"
#include "tests/harness.h"

namespace korvane {
namespace {

using Agent = EndToEnd;
using testing::HasSubstr;
using testing::MatchesRegex;

TEST_F(Agent, RefusesToStartWithOneClearReason) {
  const std::string usage =
      "\nUsage of korvane-agent:\n.*  -i int\n[^\n]*measurements \\(default 200\\)\n.*";
  // `out` must be equal, whereas `err` is a pattern for the whole text, so an empty one demands
  // silence. -dbsize=4294967296 is 2^32, whose low 32 bits are 0, and it is refused as 0.
  const struct {
    const char* flag;
    int status;
    std::string out, err;
  } cases[] = {
      {"-i=9", 1, "The minimum sampling interval is 10ms\n", ""},
      {"-i=9223372036854", 1, "", logPrefix + "sampling interval is too large[^\n]*\n"},
      {"-maxprocs=-1", 1, "", logPrefix + "maxprocs must not be negative[^\n]*\n"},
      {"-maxprocs=9223372036854775807", 1, "", logPrefix + "maxprocs is too large[^\n]*\n"},
      {"-dbsize=-1", 1, "", logPrefix + "db size is too large[^\n]*\n"},
      {"-dbsize=4294967296", 2, "", "db size must be larger than 0\n"},
      {"-cpuprofile=/nowhere/cpu", 1, "",
       logPrefix + "open /nowhere/cpu: No such file or directory\n"},
      {"-help", 2, "", "help requested" + usage},
      {"-db=5", 2, "", "flag provided but not defined: -db" + usage},
  };
  for (const auto& [flag, status, out, err] : cases) {
    Child refused({agentPath, flag});
    EXPECT_EQ(refused.Wait(), status) << flag;
    EXPECT_EQ(refused.Out(), out);
    EXPECT_THAT(refused.Err(), MatchesRegex(err));
  }

  Child unprivileged({agentPath, "-help"}, {.user = 65534});
  EXPECT_EQ(unprivileged.Wait(), 1);
  EXPECT_EQ(unprivileged.Out(),
            "This program uses the netlink taskstats inteface, so it must be run as root.\n");
}

TEST_F(Agent, ServesEndsOnInterruptAndRestartsAtOnce) {
  // -maxprocs 5 ends the walk through /proc before the first process, so Proc is empty below.
  StartAgent({"--i", "10", "-dbsize", "3", "-maxprocs", "5"});
  ASSERT_TRUE(Eventually([this] { return agent->Out().contains("db entries: 3\n"); }));
  const Samples samples = ReadAllSamples();
  ASSERT_EQ(samples.newestFirst.size(), 3U);
  EXPECT_TRUE(samples.newestFirst[0].Proc.empty()) << "/proc lists the kernel's own files first";
  EXPECT_EQ(AskAgent("readSys", Hex("00000000")).size(), 41U);
  EXPECT_EQ(AskAgent("status", ""), "05 unhandled: (status)");
  EXPECT_THAT(agent->Out(), testing::AllOf(HasSubstr("\nSending response with 3 samples\n"),
                                           HasSubstr("\nAbout to encode 0 sys samples\n"),
                                           testing::Not(HasSubstr("db entries: 0"))));

  Child second({agentPath});
  EXPECT_EQ(second.Wait(), 1);
  EXPECT_THAT(second.Err(),
              MatchesRegex(logPrefix + "ListenAndServe failed: .*Address already in use\n"));

  // Still open when the agent ends, so the agent closes first and its port is left with the
  // remains of a connection. The next start must bind that port all the same.
  RawPeer connected(agentAddress);
  ASSERT_TRUE(connected.Handshake());
  EXPECT_EQ(agent->Interrupt(), 0);
  EXPECT_EQ(agent->Err(), "");
  // 100 ms less than the interval that RefusesToStartWithOneClearReason expects to be too large.
  EXPECT_EQ(StartAgent({"-i=9223372036754"}).Interrupt(), 0);
}

TEST_F(Agent, LogsAFailedCallAndGoesOn) {
  StartAgent();
  RawPeer peer(agentAddress);
  ASSERT_TRUE(peer.Handshake());
  peer.Send(RawRequest(2, "korvane", {{"readSys", ""}}));
  ASSERT_TRUE(Eventually([this] { return !agent->Err().empty(); }));
  EXPECT_THAT(agent->Err(), MatchesRegex(logPrefix + "OnError: no more fragments\n"));
  peer.Send(RawRequest(3, "korvane", {{"readSys", "", Hex("01000000")}}, /*timeToLive=*/0));
  ASSERT_TRUE(Eventually([this] {
    return agent->Err().ends_with("OnError: fernwire error ErrCodeTimeout: timeout\n");
  }));
  // An error frame for call 2 or 3 would be read first here, so this also shows that neither got
  // one.
  peer.Send(RawRequest(4, "korvane", {{"status", "", ""}}));
  EXPECT_EQ(peer.ReceiveAnswer(), "05 unhandled: (status)");
}

TEST_F(Agent, GivesUpVanishedCallersAndKeepsAnIdleOne) {
  StartAgent();
  RawPeer idle(agentAddress);
  ASSERT_TRUE(idle.Handshake());
  const auto sockets = [this] { return CountSockets(std::to_string(agent->Pid())); };
  const size_t before = sockets();

  // One leaves silence behind, and the other an answer that is never acknowledged.
  const Address address = Must(Resolve(Context(), agentAddress)).front();
  const RawFrame init = RawInit(0x01, 1, {{"host_port", "a:1"}, {"process_name", "p"}});
  std::vector<Fd> vanished;
  for (const std::string& lastWords : {std::string(), init.Bytes()}) {
    const int fd = vanished.emplace_back(socket(AF_INET, SOCK_STREAM, 0)).Get();
    ASSERT_EQ(connect(fd, address.Raw(), address.size), 0);
    const int unreachable = 255;  // so its kernel drops all that arrives
    // Packets over loopback start with a time to live of 64 by default, under the 255 demanded
    // here. This must follow connect, which still needs the other side's reply.
    ASSERT_EQ(setsockopt(fd, IPPROTO_IP, IP_MINTTL, &unreachable, sizeof unreachable), 0);
    Must(WriteAll(fd, lastWords));
  }
  // Without this wait for both to be accepted, the next check could pass before they were counted
  // at all.
  ASSERT_TRUE(Eventually([&] { return sockets() == before + 2; }));
  EXPECT_TRUE(Eventually([&] { return sockets() == before; }));
  EXPECT_TRUE(idle.Sync());
}

// A pipe that is full, and that nobody reads.
struct blockedOutput {
  blockedOutput() {
    std::array<int, 2> ends{};
    EXPECT_EQ(pipe2(ends.data(), O_CLOEXEC), 0);
    unread = Fd(ends[0]);
    full = Fd(ends[1]);
    // Fills the pipe exactly to its capacity: this write returns, and the next one blocks.
    Must(WriteAll(full.Get(), std::string(fcntl(full.Get(), F_GETPIPE_SZ), 'x')));
  }

  // `unread` has to stay open, because writing to a pipe without a reader fails instead of
  // blocking.
  Fd unread, full;
};

TEST_F(Agent, GathersNoThreadsWhileItsLogIsBlocked) {
  const blockedOutput log;
  StartAgent({}, {.stderrFd = log.full.Get()});
  RawPeer peer(agentAddress);
  ASSERT_TRUE(peer.Handshake());
  // These fill the way back with error frames. The later ones are lost, and that is logged.
  uint32_t id = 0;
  while (id < 300) peer.Send(RawRequest(id++, "korvane", {{std::string(60'000, 'm'), "", ""}}));
  // Each poll sends another 100 calls, so `id` passes 5000 on the 48th at the earliest, with 300 +
  // 4800 = 5100. The peer reads nothing meanwhile, which keeps the way back full.
  ASSERT_TRUE(Eventually([&] {
    for (int i = 0; i < 100; ++i) peer.Send(RawRequest(id++, "korvane", {{"status", "", ""}}));
    return id > 5000 && agent->Status("Threads") > 128;
  }));
  EXPECT_TRUE(Eventually([this] { return agent->Status("Threads") < 150; }));
}

TEST_F(Agent, EndsOnInterruptWhileItsOutputIsBlocked) {
  // Full before the agent starts, so its first output already blocks, and a connection has to show
  // that it is listening.
  const blockedOutput output;
  Child blocked({agentPath}, {.stdoutFd = output.full.Get()});
  ASSERT_TRUE(Eventually([] { return Dial(Context(), agentAddress).has_value(); }));
  EXPECT_EQ(blocked.Interrupt(), 0);
}

TEST_F(Agent, SeesABusyProcess) {
  // Only the shell's first argument is its name; a low priority sets its time apart as Nice.
  const Child busy({"/usr/bin/nice", "-n", "1", "/bin/sh", "-c", "while :; do :; done"});
  // Until nice has replaced itself with the shell, the command line is still its own. The process
  // must also be there before the agent starts, because `ticks` expects to find it in the samples.
  ASSERT_TRUE(Eventually([&] {
    return ReadFile(fmt::format("/proc/{}/cmdline", busy.Pid())).starts_with("/bin/sh");
  }));
  // Taken before the start, so that the count below has an upper bound: 420 ms at 50 ms each allow
  // 1 + 8 = 9 samples.
  const Instant started = Clock::now();
  StartAgent({"-i", "50"});

  Samples samples;
  ASSERT_TRUE(Eventually([&] {
    samples = ReadAllSamples();
    const auto ticks = [&](const Samples::Sample& s) { return s.Proc.Find(busy.Pid())->Utime; };
    return ticks(samples.newestFirst.front()) >= ticks(samples.newestFirst.back()) + 20 &&
           !samples.names.at(busy.Pid()).Parts.empty();
  }));
  // A slow machine can only make them fewer.
  EXPECT_LE(std::ssize(samples.newestFirst), 1 + (Clock::now() - started) / 50ms);
  EXPECT_EQ(samples.names.at(busy.Pid()),
            (Cmdline{{"/bin/sh", "-c", "while :; do :; done"}, "/bin/sh"}));
  EXPECT_EQ(samples.names.at(agent->Pid()).Friendly, "korvane-agent");
  EXPECT_NE(samples.newestFirst.front().Task.Find(busy.Pid()), nullptr);

  // On a loaded machine a run can miss the client's 100 ms.
  std::optional<Child> client;
  ASSERT_TRUE(Eventually([&] { return client.emplace(Texts{clientPath}).Wait() == 0; }));
  EXPECT_THAT(client->Out(), testing::ContainsRegex("\nNice:  [0-9]+ [1-9][0-9]* "));
}

// A build with a sanitizer has another allocator, and its own ways with the profiler's signal.
#ifdef KORVANE_TCMALLOC

TEST_F(Agent, WritesProfilesThatShowItsOwnFunctions) {
  const TempDir dir;
  const std::string cpu = dir.Path() / "cpu", heap = dir.Path() / "heap";
  StartAgent({"-i=10", "-cpuprofile", cpu, "-memprofile", heap});
  ASSERT_TRUE(Eventually([this] {
    const Samples samples = ReadAllSamples();
    const ProcStats* self = samples.newestFirst[0].Proc.Find(agent->Pid());
    // At the usual 100 ticks a second, 50 are half a second of processor time, which gives the
    // profiles something to show.
    return self->Utime + self->Stime >= 50 && samples.newestFirst.size() >= 50;
  }));
  EXPECT_EQ(agent->Interrupt(), 0);
  EXPECT_THAT(ProfileReport(agentPath, cpu), HasSubstr(" korvane::"));
  EXPECT_THAT(ProfileReport(agentPath, heap), HasSubstr("korvane::Sampler::TakeSample"));
}

TEST_F(Agent, ReportsAProfileThatItCannotWrite) {
  for (const auto& [flag, reason] :
       {std::pair{"-memprofile=/nowhere/heap", "No such file or directory"},
        {"-memprofile=/dev/full", "No space left on device"},
        {"-cpuprofile=/dev/full", "No space left on device"}}) {
    // /dev/full can be opened, but every write to it fails for lack of space. The status must be 1
    // here, although an interrupt alone ends the agent with 0.
    EXPECT_EQ(StartAgent({flag}).Interrupt(), 1);
    EXPECT_THAT(agent->Err(), MatchesRegex(fmt::format("{}[^\n]*{}\n", logPrefix, reason)));
  }
}

#endif

}  // namespace
}  // namespace korvane
