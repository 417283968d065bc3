#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fd.h"
#include "platform/result.h"

namespace korvane {

// The process ids of one pass, in directory order.
using Pidlist = std::vector<int>;

// The /proc file system, with the one buffer that its files are read into. For one thread at a
// time.
class ProcFs {
 public:
  explicit ProcFs(std::string procPath = "/proc");

  // Refills `list`, keeping its storage. Looks at no more than `maxProcsToScan` entries, whether or
  // not they are processes; at all of them when that is not positive. A directory that cannot be
  // listed ends the process.
  void GetPidList(Pidlist& list, int64_t maxProcsToScan) const;

  // The views that these return are valid until the next read.
  Result<std::string_view> ReadSmallFile(const std::string& filename);
  Result<std::string_view> ReadStat(int pid);
  // No more than its first `limit` bytes. The process can make this wait for as long as it likes.
  Result<std::string_view> ReadCmdline(int pid, size_t limit);

  // Trimmed at both ends; at least one line.
  Result<std::vector<std::string>> ReadFileLines(const std::string& filename);

  std::string StatsPath() const { return procPath_ + "/stat"; }

 private:
  // How much of a file to read. By default, all of it.
  struct extent {
    size_t limit = SIZE_MAX;
    bool oneLine = false;  // a short read that ends a line has reached the end
  };

  // Relative to the root, and valid until the next call.
  const std::string& pathOf(int pid, std::string_view file);
  Result<std::string_view> readAt(int directory, const std::string& path, extent wanted);

  std::string procPath_;
  Fd root_;  // spares the kernel the walk to it for every process
  std::string path_;
  std::vector<char> buf_ = std::vector<char>(8192);
};

}  // namespace korvane
