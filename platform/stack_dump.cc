#include "platform/stack_dump.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <semaphore.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <span>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "platform/clock.h"
#include "platform/condition.h"
#include "platform/fd.h"

namespace korvane {
namespace {

struct trace {
  void Capture() { depth = backtrace(frames.data(), static_cast<int>(frames.size())); }

  std::array<void*, 64> frames{};
  int depth = 0;
};

// Has other threads capture their own stacks, from a signal handler. One request at a time.
class remoteTracer {
 public:
  static remoteTracer& Instance() {
    static auto& instance = *new remoteTracer;
    return instance;
  }

  trace Capture(pid_t thread) {
    wanted_ = thread;
    if (tgkill(getpid(), thread, SIGURG) == 0 && awaitAnswer(After(patience))) return answer_;
    if (claim(thread)) return {};
    awaitAnswer(Instant::max());  // the handler got there first and is writing the answer
    return answer_;
  }

 private:
  // A thread that is ending blocks signals, and never answers.
  static constexpr Duration patience = 500ms;

  remoteTracer() {
    sem_init(&answered_, 0, 0);
    answer_.Capture();  // the first use loads the unwinder, which a signal handler must not do
    struct sigaction action{};
    action.sa_handler = [](int) { Instance().answer(); };
#ifndef __SANITIZE_THREAD__  // which runs a handler only once the interrupted call has returned
    action.sa_flags = SA_RESTART;
#endif
    sigaction(SIGURG, &action, nullptr);
  }

  // Either the handler takes the request or the asker takes it back; so a late signal does nothing.
  bool claim(pid_t thread) { return wanted_.compare_exchange_strong(thread, 0); }

  void answer() {
    const int interruptedErrno = errno;
    if (claim(gettid())) {
      answer_.Capture();
      wanted_ = 0;
      sem_post(&answered_);
    }
    errno = interruptedErrno;
  }

  bool awaitAnswer(Instant deadline) {
    const timespec at = ToTimespec(deadline.time_since_epoch());
    if (RetryInterrupted([&] { return sem_clockwait(&answered_, CLOCK_MONOTONIC, &at); }) != 0) {
      return false;
    }
    return wanted_ == 0;  // always so; it shows ThreadSanitizer an order that it misses otherwise
  }

  std::atomic<pid_t> wanted_ = 0;
  sem_t answered_{};
  trace answer_;
};

std::string describe(void* frame) {
  // A return address may lie just past its function's end.
  const char* address = static_cast<const char*>(frame) - 1;
  const auto offsetFrom = [address](void* base) { return address - static_cast<char*>(base); };

  Dl_info found{};
  if (dladdr(address, &found) == 0) return "?";
  const std::string place =
      fmt::format("{}+{:#x}", std::filesystem::path(found.dli_fname).filename().native(),
                  offsetFrom(found.dli_fbase));
  if (found.dli_sname == nullptr) return fmt::format("({})", place);

  const std::unique_ptr<char, void (*)(void*)> demangled(
      abi::__cxa_demangle(found.dli_sname, nullptr, nullptr, nullptr), std::free);
  return fmt::format("{}+{:#x} ({})", demangled ? demangled.get() : found.dli_sname,
                     offsetFrom(found.dli_saddr), place);
}

class dump {
 public:
  void Add(pid_t thread, const trace& stack) {
    std::string name;
    std::getline(std::ifstream(fmt::format("/proc/self/task/{}/comm", thread)), name);
    text_ += fmt::format("{}thread {} [{}]:\n", text_.empty() ? "" : "\n", thread, name);
    for (void* frame : std::span(stack.frames).first(stack.depth)) {
      std::string& line = described_[frame];
      if (line.empty()) line = fmt::format("\t{}\n", describe(frame));
      text_ += line;
    }
  }

  std::string Text() && { return std::move(text_); }

 private:
  std::string text_;
  // Look-ups are slow, and most threads stand in the same few places.
  std::unordered_map<void*, std::string> described_;
};

dump dumpOfThisThread() {
  trace own;
  own.Capture();
  dump result;
  result.Add(gettid(), own);
  return result;
}

std::string dumpOfAllThreads() {
  dump all = dumpOfThisThread();
  std::error_code failure;
  for (std::filesystem::directory_iterator entry("/proc/self/task", failure), end; entry != end;
       entry.increment(failure)) {
    const auto thread =
        static_cast<pid_t>(std::strtol(entry->path().filename().c_str(), nullptr, 10));
    if (thread != gettid()) all.Add(thread, remoteTracer::Instance().Capture(thread));
  }
  return std::move(all).Text();
}

}  // namespace

std::string CurrentStack() { return dumpOfThisThread().Text(); }

// One dump at a time, shared by all who were waiting when it began. So a crowd of callers costs
// neither a descriptor nor a round of signals each.
std::string AllStacks() {
  struct latestDump {
    Instant begun;
    std::string text;
    bool nextUnderWay = false;
  };
  static auto& shared = *new Guarded<latestDump>;
  static auto& finished = *new Condition;

  const Instant asked = Clock::now();
  bool ourTurn = false;
  finished.Await(shared, {}, [&](latestDump& latest) {
    if (latest.begun > asked) return true;
    return ourTurn = !std::exchange(latest.nextUnderWay, true);
  });
  if (ourTurn) {
    latestDump fresh{Clock::now(), dumpOfAllThreads()};
    *shared.Lock() = std::move(fresh);
    finished.NotifyAll();
  }
  return shared.Lock()->text;
}

}  // namespace korvane
