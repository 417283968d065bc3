#pragma once

#include <sys/types.h>

#include <cstddef>
#include <vector>

#include "platform/fd.h"

namespace korvane {

// Children that do nothing, as many as it takes for the machine to have `total` processes.
class IdleProcesses {
 public:
  explicit IdleProcesses(size_t total);
  IdleProcesses(const IdleProcesses&) = delete;
  ~IdleProcesses();

 private:
  Fd lifeline_;
  std::vector<pid_t> children_;
};

}  // namespace korvane
