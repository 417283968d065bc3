/*
 * Starts programs as child processes and holds conversations with the agent among them. A Child
 * prints into files of its own, which can be read while it runs, and its exit status is collected
 * once and then remembered. SetUp has to run before StartAgent, because children inherit the
 * network namespace it enters, and AskAgent and ReadAllSamples need an agent that already listens.
 */
#include "tests/harness.h"

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "records/stream_reader.h"

namespace korvane {

Child::Child(Texts words, const ChildOptions& options) {
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const auto create = [this](const char* name) {
    return Fd(open((files_.Path() / name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  };
  // Created before the fork, so Out and Err find their files at once. The copies that dup2 makes
  // lack the close-on-exec flag and so outlive exec.
  const Fd out = create("out"), err = create("err");
  // Opened here, since another user may not be able to reach it by its path.
  const Fd program(open(argv[0], O_RDONLY | O_CLOEXEC));

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error(LastOsError("fork").Text());
  if (pid_ != 0) return;

  dup2(options.stdoutFd.value_or(out.Get()), STDOUT_FILENO);
  dup2(options.stderrFd.value_or(err.Get()), STDERR_FILENO);
  if (options.descriptorLimit) {
    const rlimit limit{*options.descriptorLimit, *options.descriptorLimit};
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  if (options.user && setuid(*options.user) != 0) _exit(126);
  // Follows setuid because Linux clears this setting when the effective user changes.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  options.user ? fexecve(program.Get(), argv.data(), environ) : execv(argv[0], argv.data());
  // Reached only if exec failed. _exit keeps the forked copy from flushing the parent's stdio
  // buffers a second time.
  _exit(127);
}

Child::~Child() {
  // Once the child is reaped, its pid may belong to another process, so no signal is sent then.
  if (!status_) kill(pid_, SIGKILL);
  Wait();
}

int Child::Wait() {
  // An exit with 2 gives 2, a death by SIGKILL gives -9. Later calls skip waitpid, which has
  // nothing left to collect.
  if (int raw = 0; !status_ && waitpid(pid_, &raw, 0) == pid_) {
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
  }
  return status_.value_or(-1);
}

int Child::Interrupt() {
  if (!status_) kill(pid_, SIGINT);
  return Wait();
}

void EndToEnd::SetUp() {
  REQUIRE_ROOT();
  ASSERT_EQ(unshare(CLONE_NEWNET), 0) << LastOsError("unshare").Text();
  ifreq loopback{.ifr_ifrn = {"lo"}};
  loopback.ifr_flags = IFF_UP;
  ASSERT_EQ(ioctl(Fd(socket(AF_INET, SOCK_DGRAM, 0)).Get(), SIOCSIFFLAGS, &loopback), 0);
}

Child& EndToEnd::StartAgent(const Texts& flags, const ChildOptions& options) {
  Texts words = {agentPath};
  words.insert(words.end(), flags.begin(), flags.end());
  agent.emplace(words, options);
  if (!Eventually([this] { return agent->Out().contains("listening on 127.0.0.1:1971\n"); })) {
    throw std::runtime_error("the agent did not start: " + agent->Err());
  }
  return *agent;
}

std::string AskAgent(const std::string& method, const std::string& arg3) {
  RawPeer peer(agentAddress);
  peer.Handshake();
  peer.Send(RawRequest(2, "korvane", {{method, "", arg3}}));
  return peer.ReceiveAnswer();
}

Samples ReadAllSamples() {
  const std::string answer = AskAgent("readSamples", Hex("ffffffff"));
  records::StreamReader in(answer);
  Time when;
  Samples samples;
  uint32_t count = 0;
  // Decoding follows the order of the stream; the time is read only to get past it.
  Must(in.decode(when));
  Must(in.decode(samples.names));
  Must(in.decode(count));
  samples.newestFirst.resize(count);
  for (auto& [proc, task, sys] : samples.newestFirst) {
    Must(in.decode(proc));
    Must(in.decode(task));
    Must(in.decode(sys));
  }
  return samples;
}

std::string ProfileReport(const std::string& program, const std::string& profile) {
  Child pprof({"/usr/bin/google-pprof", "--text", program, profile});
  EXPECT_EQ(pprof.Wait(), 0) << pprof.Err();
  return pprof.Out();
}

}  // namespace korvane
