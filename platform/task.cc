#include "platform/task.h"

#include <pthread.h>

#include <memory>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/guarded.h"
#include "platform/queue.h"

namespace korvane {
namespace {

constexpr Duration retireAfter = 2s;

// A worker is known by the queue through which it gets its next task.
using inbox = std::shared_ptr<Queue<Task>>;

// A stack, so that the warmest thread is reused and a surplus stays idle long enough to retire.
Guarded<std::vector<inbox>>& idleWorkers() {
  static auto& workers = *new Guarded<std::vector<inbox>>;
  return workers;
}

inbox claimIdleWorker() {
  const auto idle = idleWorkers().Lock();
  if (idle->empty()) return nullptr;
  inbox worker = std::move(idle->back());
  idle->pop_back();
  return worker;
}

std::optional<Task> nextTask(const inbox& self) {
  idleWorkers().Lock()->push_back(self);
  if (auto task = self->Pop(After(retireAfter))) return task;
  const bool claimedMeanwhile = std::erase(*idleWorkers().Lock(), self) == 0;
  return claimedMeanwhile ? self->Pop() : std::nullopt;
}

void work(Task first) {
  const inbox self = std::make_shared<Queue<Task>>(1);
  for (std::optional<Task> task = std::move(first); task; task = nextTask(self)) {
    // Whatever the task holds is let go before the thread goes idle.
    std::exchange(*task, nullptr)();
  }
}

}  // namespace

Result<> StartThread(std::string name, Task task) {
  constexpr size_t longestName = 15;
  if (name.size() > longestName) name.resize(longestName);
  try {
    std::thread([name = std::move(name), task = std::move(task)]() mutable {
      pthread_setname_np(pthread_self(), name.c_str());
      task();
    }).detach();
  } catch (const std::system_error& failure) {
    return Error::Make<OsError>("start thread", failure.code().value());
  }
  return {};
}

Result<> StartTask(Task task) {
  if (const inbox worker = claimIdleWorker()) {
    (void)worker->Push(std::move(task));  // an idle worker's inbox is empty and never closed
    return {};
  }
  return StartThread("worker", [task = std::move(task)]() mutable { work(std::move(task)); });
}

}  // namespace korvane
