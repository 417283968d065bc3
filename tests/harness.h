#pragma once

// Running the built programs.

#include <sys/resource.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "lib/cmdline.h"
#include "lib/proc_stats.h"
#include "lib/system_stats.h"
#include "lib/task_stats.h"
#include "testing/raw_peer.h"
#include "testing/testing.h"

namespace korvane {

inline const std::string agentPath = AGENT_PATH;
inline const std::string clientPath = CLIENT_PATH;
inline constexpr std::string_view agentAddress = "127.0.0.1:1971";
inline const std::string logPrefix = "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ";

struct ChildOptions {
  std::optional<uid_t> user;
  std::optional<rlim_t> descriptorLimit;
  // In place of the files that Out and Err read.
  std::optional<int> stdoutFd;
  std::optional<int> stderrFd;
};

// A running program, killed if it is still there when dropped.
class Child {
 public:
  // The first word is the program's path.
  explicit Child(Texts words, const ChildOptions& options = {});
  Child(const Child&) = delete;
  ~Child();

  pid_t Pid() const { return pid_; }
  // What it has printed so far.
  std::string Out() const { return ReadFile(files_.Path() / "out"); }
  std::string Err() const { return ReadFile(files_.Path() / "err"); }
  // A number from its status file in /proc, such as "Threads".
  uint64_t Status(std::string_view label) const { return ProcFigure(pid_, "status", label); }

  // These give the exit status, or the negated signal that ended it.
  int Wait();
  int Interrupt();

 private:
  TempDir files_;
  pid_t pid_ = 0;
  std::optional<int> status_;
};

// Each test has a network of its own, so that an agent already on the machine does not matter.
class EndToEnd : public testing::Test {
 protected:
  void SetUp() override;

  // Returns once it listens.
  Child& StartAgent(const Texts& flags = {}, const ChildOptions& options = {});

  std::optional<Child> agent;
};

// One call on a connection of its own. The result is that of RawPeer::ReceiveAnswer.
std::string AskAgent(const std::string& method, const std::string& arg3);

// A decoded answer to "readSamples".
struct Samples {
  struct Sample {
    ProcStatsMap Proc;
    TaskStatsMap Task;
    SystemStats Sys;
  };

  CmdlineMap names;
  std::vector<Sample> newestFirst;
};
Samples ReadAllSamples();

// What google-pprof makes of a profile.
std::string ProfileReport(const std::string& program, const std::string& profile);

}  // namespace korvane
