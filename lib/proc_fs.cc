#include "lib/proc_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "lib/parse.h"
#include "platform/decimal.h"
#include "platform/fd.h"
#include "platform/output.h"

namespace korvane {

void ProcFs::GetPidList(Pidlist& list, int64_t maxProcsToScan) const {
  const std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(procPath_.c_str()), closedir);
  if (!directory) Fatal("Open dir {}:{}", procPath_, LastOsError("open"));

  list.clear();
  for (int64_t scanned = 0; maxProcsToScan <= 0 || scanned < maxProcsToScan;) {
    errno = 0;
    const dirent* entry = readdir(directory.get());
    if (entry == nullptr && errno == 0) return;
    if (entry == nullptr && errno == EINTR) continue;
    if (entry == nullptr) Fatal("pidlist Readdirnames: {}", LastOsError("readdir"));

    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    ++scanned;
    if (const std::optional<int> pid = parseDecimal<int>(name)) list.push_back(*pid);
  }
}

Result<std::string_view> ProcFs::ReadSmallFile(const std::string& filename) {
  const Fd file(RetryInterrupted([&] { return open(filename.c_str(), O_RDONLY | O_CLOEXEC); }));
  if (!file) return LastOsError("open");

  for (size_t size = 0;;) {
    if (size == buf_.size()) buf_.resize(2 * size);
    const ssize_t count =
        RetryInterrupted([&] { return read(file.Get(), &buf_[size], buf_.size() - size); });
    if (count < 0) return LastOsError("read");
    if (count == 0) return std::string_view(buf_.data(), size);
    size += count;
  }
}

Result<std::vector<std::string>> ProcFs::ReadFileLines(const std::string& filename) {
  const auto lines = split(trimSpace(TRY(ReadSmallFile(filename))), '\n');
  return std::vector<std::string>(lines.begin(), lines.end());
}

const std::string& ProcFs::PathOf(int pid, std::string_view file) {
  return path_.assign(procPath_)
      .append("/")
      .append(fmt::format_int(pid).c_str())
      .append("/")
      .append(file);
}

}  // namespace korvane
