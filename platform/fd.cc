/*
 * Waits on, closes and writes to file descriptors, repeating calls that signals interrupt, except
 * for close.
 */
#include "platform/fd.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>

namespace korvane {

Fd::~Fd() {
  if (fd_ >= 0) close(fd_);
}

bool Fd::Await(short events, Instant deadline) const {
  pollfd watched{.fd = fd_, .events = events};
  const auto wait = [&] {
    // Worked out anew on each repeat, so signals cannot stretch the wait. A deadline already past
    // becomes a zero timeout, and ppoll still checks once.
    const timespec left = ToTimespec(std::max<Duration>(deadline - Clock::now(), 0s));
    return ppoll(&watched, 1, &left, nullptr);
  };
  return RetryInterrupted(wait) != 0;
}

Result<> Fd::Close() {
  // Linux frees the descriptor even when close is interrupted, so this is never retried.
  if (close(std::exchange(fd_, -1)) != 0 && errno != EINTR) return LastOsError("close");
  return {};
}

Result<> WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = RetryInterrupted([&] { return write(fd, bytes.data(), bytes.size()); });
    if (written < 0) return LastOsError("write");
    // If write takes 3 of 10 bytes, the next turn offers the other 7.
    bytes.remove_prefix(written);
  }
  return {};
}

}  // namespace korvane
