#pragma once

#include <array>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/fd.h"
#include "platform/guarded.h"
#include "platform/io.h"

namespace korvane {

// A failed network operation.
class NetError final : public ErrorKind {
 public:
  // `number` is an errno value; `reason` stands in for the system's text where one is given.
  NetError(std::string operation, int number, std::string reason = "")
      : operation_(std::move(operation)), number_(number), reason_(std::move(reason)) {}

  std::string Text() const override;

  bool Timeout() const;
  // Whether an accept that failed so is worth trying again.
  bool Temporary() const;

 private:
  std::string operation_;
  int number_;
  std::string reason_;
};

// A connected TCP socket. One thread may read while another writes, and any may shut it down.
class Socket final : public Reader, public Writer {
 public:
  Socket(Fd fd, std::string localAddr, std::string remoteAddr);

  // Reads a little ahead, so that a short message costs one system call however it is taken.
  Result<size_t> Read(std::span<char> into) override;
  // Never raises SIGPIPE.
  Result<> Write(std::string_view bytes) override;
  // Says how many bytes the kernel took at once; none on a connection that has failed.
  size_t WriteWithoutWaiting(std::string_view bytes);

  // Waits until everything written has been sent, or the connection has failed.
  void Drain();
  // Ends the sending direction and waits for the other end to do the same: for `limit` at most, or
  // the stall limit if that is shorter.
  void Linger(Duration limit);

  // Ends both directions and wakes whoever waits in Read or Write, which closing the descriptor
  // would not. A single byte that arrives afterwards resets the connection.
  Result<> Shutdown();

  // From now on the connection fails when the other end takes nothing for this long, unless a
  // shorter limit has been set. A stall already under way is judged at the kernel's next probe,
  // which can be as far off as the stall is old, up to two minutes.
  void LimitStall(Duration limit);
  // Sets the stall limit, and probes a quiet connection so that it holds for an end that has
  // vanished too. A write to such an end starts the count anew, once.
  void KeepAlive(Duration limit);

  const std::string& LocalAddr() const { return localAddr_; }
  const std::string& RemoteAddr() const { return remoteAddr_; }

 private:
  Error lastError(std::string_view operation) const;

  Fd fd_;
  std::string localAddr_;
  std::string remoteAddr_;
  Guarded<Duration> stallLimit_{Duration::max()};
  std::array<char, 4096> aheadBuffer_;
  std::string_view ahead_;
};

using SocketPtr = std::unique_ptr<Socket>;

// A source of connections. All operations are thread-safe.
class Listener {
 public:
  virtual ~Listener() = default;

  virtual Result<SocketPtr> Accept() = 0;
  // As "host:port".
  virtual std::string Addr() const = 0;
  // Makes every Accept fail, those that are waiting too. Fails when already closed.
  virtual Result<> Close() = 0;
};

}  // namespace korvane
