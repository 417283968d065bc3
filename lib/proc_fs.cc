/*
 * Lists the process ids under a proc root and reads files into one buffer that all reads share.
 * The public readers choose a directory, a path and a stopping rule, and `readAt` does the rest.
 * Since the next read overwrites the buffer, `ReadFileLines` copies its lines out before it
 * returns.
 */
#include "lib/proc_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "lib/parse.h"
#include "platform/decimal.h"
#include "platform/output.h"

namespace korvane {

// `root_` is opened from the member because the parameter has been moved from by then. This needs
// `procPath_` to be declared first.
ProcFs::ProcFs(std::string procPath)
    : procPath_(std::move(procPath)), root_(open(procPath_.c_str(), O_PATH | O_CLOEXEC)) {}

void ProcFs::GetPidList(Pidlist& list, int64_t maxProcsToScan) const {
  const std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(procPath_.c_str()), closedir);
  if (!directory) Fatal("Open dir {}:{}", procPath_, LastOsError("open"));

  list.clear();
  for (int64_t scanned = 0; maxProcsToScan <= 0 || scanned < maxProcsToScan;) {
    // A null entry means either the end or a failure, and only errno tells them apart, so it must
    // be zero before the call.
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
  return readAt(AT_FDCWD, filename, {});
}

// Stopping at the end of the line saves a second read that would only report the end of the file.
Result<std::string_view> ProcFs::ReadStat(int pid) {
  return readAt(root_.Get(), pathOf(pid, "stat"), {.oneLine = true});
}

Result<std::string_view> ProcFs::ReadCmdline(int pid, size_t limit) {
  return readAt(root_.Get(), pathOf(pid, "cmdline"), {.limit = limit});
}

Result<std::vector<std::string>> ProcFs::ReadFileLines(const std::string& filename) {
  const auto lines = split(trimSpace(TRY(ReadSmallFile(filename))), '\n');
  return std::vector<std::string>(lines.begin(), lines.end());
}

const std::string& ProcFs::pathOf(int pid, std::string_view file) {
  return path_.assign(fmt::format_int(pid).c_str()).append("/").append(file);
}

Result<std::string_view> ProcFs::readAt(int directory, const std::string& path, extent wanted) {
  const Fd file(
      RetryInterrupted([&] { return openat(directory, path.c_str(), O_RDONLY | O_CLOEXEC); }));
  if (!file) return LastOsError("open");

  size_t size = 0;
  while (size < wanted.limit) {
    // Doubles from 8192 as needed and never shrinks, so later reads reuse the room.
    if (size == buf_.size()) buf_.resize(2 * size);
    const size_t room = std::min(buf_.size(), wanted.limit) - size;
    const ssize_t count = RetryInterrupted([&] { return read(file.Get(), &buf_[size], room); });
    if (count < 0) return LastOsError("read");
    size += count;
    if (count == 0) break;
    // A newline alone proves nothing when the read filled its room. With 20,000 newlines, two
    // reads fill 8192 bytes each, and only the third, of 3616, ends the loop.
    if (wanted.oneLine && std::cmp_less(count, room) && buf_[size - 1] == '\n') break;
  }
  return std::string_view(buf_.data(), size);
}

}  // namespace korvane
