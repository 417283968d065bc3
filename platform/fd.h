#pragma once

#include <cerrno>
#include <string_view>
#include <utility>

#include "platform/clock.h"
#include "platform/result.h"

namespace korvane {

// Owns a file descriptor.
class Fd {
 public:
  Fd() = default;
  // Takes what a system call returned; -1 gives an empty Fd.
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd();

  explicit operator bool() const { return fd_ >= 0; }
  int Get() const { return fd_; }

  // Waits for one of poll's `events`, a hang-up or an error. False when the deadline came first.
  bool Await(short events, Instant deadline = Instant::max()) const;

  // For those who need to know whether closing worked.
  Result<> Close();

 private:
  int fd_ = -1;
};

// Repeats a system call for as long as signals interrupt it.
template <class Call>
auto RetryInterrupted(Call call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

Result<> WriteAll(int fd, std::string_view bytes);

}  // namespace korvane
