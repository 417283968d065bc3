#pragma once

#include <functional>
#include <string>

#include "platform/result.h"

namespace korvane {

using Task = std::move_only_function<void()>;

// Runs a long-lived task on a detached thread of its own. Debuggers and stack dumps show the first
// 15 bytes of `name`.
Result<> StartThread(std::string name, Task task);

// Runs a short task on a reused thread. A task never waits for another to finish: with no thread
// idle a new one starts, and threads that stay idle retire.
Result<> StartTask(Task task);

}  // namespace korvane
