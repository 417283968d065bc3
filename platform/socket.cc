/*
 * Carries bytes over a connected TCP socket and turns errno values into NetErrors that name both
 * ends. Read serves leftovers from aheadBuffer_ before it asks the kernel again; that buffer has
 * no lock, so it belongs to the one reading thread. The stall limit is shared by LimitStall,
 * KeepAlive and Linger, and is kept under its own lock.
 */
#include "platform/socket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <system_error>

namespace korvane {

std::string NetError::Text() const {
  return fmt::format("{}: {}", operation_,
                     reason_.empty() ? std::system_category().message(number_) : reason_);
}

bool NetError::Timeout() const { return number_ == ETIMEDOUT; }

bool NetError::Temporary() const {
  constexpr std::array passing = {
      // Shortages.
      EMFILE, ENFILE, ENOBUFS, ENOMEM,
      // Faults of the one connection that was next in line; Linux reports them through accept.
      ECONNABORTED, ECONNRESET, ETIMEDOUT, EPROTO, ENETDOWN, ENETUNREACH, EHOSTDOWN, EHOSTUNREACH};
  return std::ranges::find(passing, number_) != passing.end();
}

Socket::Socket(Fd fd, std::string localAddr, std::string remoteAddr)
    : fd_(std::move(fd)), localAddr_(std::move(localAddr)), remoteAddr_(std::move(remoteAddr)) {
  const int on = 1;
  // Short writes go out at once instead of waiting for earlier data to be acknowledged.
  setsockopt(fd_.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

Result<size_t> Socket::Read(std::span<char> into) {
  // An empty `into` must not reach readv, which would put new bytes in aheadBuffer_ over those
  // still unread.
  if (!ahead_.empty() || into.empty()) {
    const size_t count = ahead_.copy(into.data(), into.size());
    ahead_.remove_prefix(count);
    return count;
  }

  const std::array<iovec, 2> parts = {
      {{into.data(), into.size()}, {aheadBuffer_.data(), aheadBuffer_.size()}}};
  const ssize_t received = RetryInterrupted([&] { return readv(fd_.Get(), parts.data(), 2); });
  if (received < 0) return lastError("read");
  if (received == 0) return ErrEndOfStream;
  // With room for 10 bytes and 25 received, 10 are returned and ahead_ views the other 15. With 6
  // received, ahead_ stays empty.
  const size_t count = std::min<size_t>(received, into.size());
  ahead_ = {aheadBuffer_.data(), received - count};
  return count;
}

Result<> Socket::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent =
        RetryInterrupted([&] { return send(fd_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL); });
    if (sent < 0) return lastError("write");
    bytes.remove_prefix(sent);
  }
  return {};
}

size_t Socket::WriteWithoutWaiting(std::string_view bytes) {
  // A failed send, or a full send buffer, gives -1 and is reported as 0 bytes.
  return std::max<ssize_t>(send(fd_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT),
                           0);
}

void Socket::Drain() {
  // With this mark the socket counts as writable only once fewer than 1 byte is unsent, so POLLOUT
  // means that all has been sent, though not yet acknowledged.
  const int unsentBelow = 1;
  setsockopt(fd_.Get(), IPPROTO_TCP, TCP_NOTSENT_LOWAT, &unsentBelow, sizeof unsentBelow);
  fd_.Await(POLLOUT);
}

void Socket::Linger(Duration limit) {
  shutdown(fd_.Get(), SHUT_WR);
  limit = std::min(limit, *stallLimit_.Lock());
  // POLLHUP comes only when both directions have ended, so data still arriving does not cut the
  // wait short. The lock on the stall limit is already released here.
  fd_.Await(POLLHUP, After(limit));
}

Result<> Socket::Shutdown() {
  // ENOTCONN: the other end has reset the connection, which leaves nothing to do.
  if (shutdown(fd_.Get(), SHUT_RDWR) != 0 && errno != ENOTCONN) return lastError("shutdown");
  return {};
}

void Socket::LimitStall(Duration limit) {
  // Held through setsockopt, so that of two concurrent calls the longer limit cannot reach the
  // kernel last.
  const auto shortest = stallLimit_.Lock();
  *shortest = std::min(*shortest, limit);
  const auto milliseconds = static_cast<unsigned>(*shortest / 1ms);
  setsockopt(fd_.Get(), IPPROTO_TCP, TCP_USER_TIMEOUT, &milliseconds, sizeof milliseconds);
}

void Socket::KeepAlive(Duration limit) {
  const int on = 1;
  // Probing starts after half the limit, in whole seconds: 30s gives 15, while 1s gives 0 and is
  // raised to 1.
  const auto quietSeconds = std::max(static_cast<int>(limit / 2s), 1);
  const int secondsBetweenProbes = 1;
  setsockopt(fd_.Get(), IPPROTO_TCP, TCP_KEEPIDLE, &quietSeconds, sizeof quietSeconds);
  setsockopt(fd_.Get(), IPPROTO_TCP, TCP_KEEPINTVL, &secondsBetweenProbes,
             sizeof secondsBetweenProbes);
  setsockopt(fd_.Get(), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  // This ends the probing, and covers what probes do not: data in flight, or behind a shut window.
  LimitStall(limit);
}

Error Socket::lastError(std::string_view operation) const {
  // Saved first, since the formatting below may change errno.
  const int number = errno;
  return Error::Make<NetError>(fmt::format("{} tcp {}->{}", operation, localAddr_, remoteAddr_),
                               number);
}

}  // namespace korvane
