/*
 * Opens TCP connections and listeners from "host:port" text. Dial resolves the host and tries its
 * addresses one after another, each with a non-blocking connect that the context can cut short;
 * Listen binds the first address only. Both directions end in a Socket that holds a blocking
 * descriptor and the text of its two addresses. Failures of the system calls become a NetError
 * naming the operation and the address.
 */
#include "platform/tcp.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <optional>

#include "platform/address.h"
#include "platform/guarded.h"

namespace korvane {
namespace {

Error netError(std::string_view operation, const Address& address, int number) {
  return Error::Make<NetError>(fmt::format("{} tcp {}", operation, address.String()), number);
}

Address localAddress(const Fd& fd) {
  Address address;
  getsockname(fd.Get(), address.Raw(), &address.size);
  return address;
}

// The errno with which a connect in progress ends; 0 for success.
int awaitConnect(const Context& ctx, const Fd& fd) {
  // The wait below is given only a descriptor and a deadline, so a cancellation reaches it by
  // shutting the socket down. The errno that results does not matter, because connectToAny asks
  // the context before it looks at the result. Destroying the call-back waits for one already
  // running, so `fd` is not used after return.
  const std::stop_callback interrupt(ctx.Cancelled(), [&fd] { shutdown(fd.Get(), SHUT_RDWR); });
  if (!fd.Await(POLLOUT, ctx.Deadline().value_or(Instant::max()))) return ETIMEDOUT;
  int number = 0;
  socklen_t size = sizeof number;
  // Writability says only that the attempt is over; SO_ERROR tells how it went.
  getsockopt(fd.Get(), SOL_SOCKET, SO_ERROR, &number, &size);
  return number;
}

Result<SocketPtr> connectTo(const Context& ctx, const Address& remote) {
  Fd fd(socket(remote.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!fd) return netError("dial", remote, errno);

  // On a non-blocking socket EINPROGRESS is the usual answer, not a failure.
  int number = connect(fd.Get(), remote.Raw(), remote.size) == 0 ? 0 : errno;
  if (number == EINPROGRESS) number = awaitConnect(ctx, fd);
  if (number != 0) return netError("dial", remote, number);

  fcntl(fd.Get(), F_SETFL, 0);  // blocking from here on
  std::string local = localAddress(fd).String();
  return std::make_unique<Socket>(std::move(fd), std::move(local), remote.String());
}

Result<SocketPtr> connectToAny(const Context& ctx, std::string_view hostPort) {
  if (auto ended = ctx.Err()) return *ended;
  std::optional<Error> firstFailure;
  for (const Address& address : TRY(Resolve(ctx, hostPort))) {
    Result<SocketPtr> socket = connectTo(ctx, address);
    // The context comes first: once it has ended, even a connection just made is dropped, and the
    // next address is not tried.
    if (auto ended = ctx.Err()) return *ended;
    if (socket) return socket;
    // If every address fails, the caller learns about the first one. Resolve must therefore yield
    // at least one address when it succeeds.
    if (!firstFailure) firstFailure = socket.error();
  }
  return *firstFailure;
}

class tcpListener final : public Listener {
 public:
  explicit tcpListener(Fd fd)
      : address_(localAddress(fd)), fd_(std::make_shared<const Fd>(std::move(fd))) {}

  Result<SocketPtr> Accept() override {
    // The lock is held for this statement only, so Close can get in while accept4 blocks. The
    // copied pointer keeps the descriptor open meanwhile.
    const std::shared_ptr<const Fd> listening = *fd_.Lock();
    if (!listening) return netError("accept", address_, EBADF);

    Address remote;
    Fd fd(RetryInterrupted(
        [&] { return accept4(listening->Get(), remote.Raw(), &remote.size, SOCK_CLOEXEC); }));
    if (!fd) return netError("accept", address_, errno);
    std::string local = localAddress(fd).String();
    return std::make_unique<Socket>(std::move(fd), std::move(local), remote.String());
  }

  std::string Addr() const override { return address_.String(); }

  Result<> Close() override {
    // Of several calls only the first finds the descriptor; later ones, like later Accepts, report
    // EBADF.
    const std::shared_ptr<const Fd> listening = std::exchange(*fd_.Lock(), nullptr);
    if (!listening) return netError("close", address_, EBADF);
    // Wakes the Accepts that are blocked on the socket. The descriptor itself goes with the last
    // reference to it.
    shutdown(listening->Get(), SHUT_RDWR);
    return {};
  }

 private:
  const Address address_;
  // Shared with every running Accept, so that the number is not reused under one.
  Guarded<std::shared_ptr<const Fd>> fd_;
};

}  // namespace

Result<SocketPtr> Dial(const Context& ctx, std::string_view hostPort) {
  Result<SocketPtr> socket = connectToAny(ctx, hostPort);
  // A passed deadline is reworded as a NetError with ETIMEDOUT and the text the caller dialled;
  // other failures, cancellation among them, pass unchanged.
  if (!socket && socket.error() == ErrDeadlineExceeded) {
    return Error::Make<NetError>(fmt::format("dial tcp {}", hostPort), ETIMEDOUT);
  }
  return socket;
}

Result<std::unique_ptr<Listener>> Listen(std::string_view hostPort) {
  const Address address = TRY(Resolve(Context(), hostPort)).front();
  Fd fd(socket(address.storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int on = 1;
  // The chain stops at the first failure, which leaves errno as that call set it. SO_REUSEADDR has
  // to be set before bind to have an effect on it.
  if (!fd || setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      bind(fd.Get(), address.Raw(), address.size) != 0 || listen(fd.Get(), SOMAXCONN) != 0) {
    return netError("listen", address, errno);
  }
  return std::make_unique<tcpListener>(std::move(fd));
}

}  // namespace korvane
