#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace korvane {

// The process ids of one pass, in directory order.
using Pidlist = std::vector<int>;

// The /proc file system, with the one buffer that its files are read into. For one thread at a
// time.
class ProcFs {
 public:
  explicit ProcFs(std::string procPath = "/proc") : procPath_(std::move(procPath)) {}

  // Refills `list`, keeping its storage. Looks at no more than `maxProcsToScan` entries, whether or
  // not they are processes; at all of them when that is not positive. A directory that cannot be
  // listed ends the process.
  void GetPidList(Pidlist& list, int64_t maxProcsToScan) const;

  // The view is valid until the next read.
  Result<std::string_view> ReadSmallFile(const std::string& filename);
  // Trimmed at both ends; at least one line.
  Result<std::vector<std::string>> ReadFileLines(const std::string& filename);

  std::string StatsPath() const { return procPath_ + "/stat"; }
  // The path of a process's file. Valid until the next call.
  const std::string& PathOf(int pid, std::string_view file);

 private:
  std::string procPath_;
  std::string path_;
  std::vector<char> buf_ = std::vector<char>(8192);
};

}  // namespace korvane
