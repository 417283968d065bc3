// How a connection ends. Closing moves on as exchanges leave: first the inbound ones, then the
// outbound ones. Then the send queue closes, and the writer closes the socket behind the last
// frame.

#include <thread>

#include "fernwire/conn/connection.h"
#include "platform/task.h"

namespace korvane::fernwire {
namespace {

// The last frames belong to no call any more, so no deadline bounds the wait for a peer that has
// stopped reading. This does.
constexpr Duration finalStallLimit = 30s;

// A peer that hangs up with its window shut sends no reset, and never opens the window again.
// Behind a stall that is older than the failure, the kernel applies this late: see LimitStall.
constexpr Duration failedStallLimit = 1s;

}  // namespace

Error Connection::connectionError(std::string_view site, const Error& error) {
  status_.Lock()->ignoreRemotePeer = true;
  limitStall(failedStallLimit);
  Error reported = logConnectionError(site, error);
  ensureClosing();
  if (stoppedExchanges_.CAS(0, 1)) {
    outbound_.stopExchanges(reported);
    inbound_.stopExchanges(reported);
  }
  return reported;
}

Error Connection::logConnectionError(std::string_view site, const Error& error) const {
  Error reported = NewWrappedSystemError(ErrCodeNetwork, error);
  if (error == ErrEndOfStream) {
    log_.Debug("Connection got EOF");
    return reported;
  }
  const Logger log = log_.WithFields({{"site", site}, ErrField(error)});
  if (GetSystemErrorCode(reported) == ErrCodeNetwork) {
    log.Warn("Connection error.");
  } else {
    log.Error("Connection error.");
  }
  return reported;
}

Error Connection::protocolError(uint32_t id, const Error& error) {
  log_.WithFields({ErrField(error)}).Warn("Protocol error.");
  Error reported = NewWrappedSystemError(ErrCodeProtocol, error);
  (void)SendSystemError(id, Span(), reported);
  ensureClosing();
  return reported;
}

Result<> Connection::Close() {
  log_.Debug("Connection Close");
  // In the order of the states, so that a handshake that completes meanwhile is not missed.
  if (moveState(connectionWaitingToRecvInitReq, connectionClosed) ||
      moveState(connectionWaitingToRecvInitRes, connectionClosed)) {
    startCloseSendCh();
  } else if (!startClose()) {
    return Error("connection must be Active to Close");
  }
  checkExchanges();
  return {};
}

void Connection::checkExchanges() {
  callOnExchangeChange();
  if (readState() < connectionStartClose) return;

  // Counted under the state lock. A new call enters its set before it looks at the state, so it is
  // either counted here or sees the move.
  connectionState reached{};
  {
    const auto s = status_.Lock();
    const connectionState before = s->state;
    if (s->state == connectionStartClose && inbound_.count() == 0) {
      s->state = connectionInboundClosed;
    }
    if (s->state == connectionInboundClosed && outbound_.count() == 0) s->state = connectionClosed;
    if (s->state == before) return;
    reached = s->state;
  }
  if (reached == connectionClosed) startCloseSendCh();
  log_.Debugf("checkExchanges updated connection state to {}", reached);
  raise(settings_.events.OnCloseStateChange);
}

void Connection::limitStall(Duration limit) {
  if (const auto open = link_.lock()) open->socket->LimitStall(limit);
}

void Connection::startCloseSendCh() {
  limitStall(finalStallLimit);
  // With no thread to wait on, the queue closes at once and refuses whoever still wanted it.
  if (!StartTask([self = shared_from_this()] { self->closeSendCh(); })) sendCh_.Close();
}

void Connection::closeSendCh() {
  // Polling here spares every call a lock.
  while (!gate_.TryShut()) std::this_thread::sleep_for(1ms);
  inbound_.waitForSendCh();
  outbound_.waitForSendCh();
  log_.Debug("Closing send channel.");
  sendCh_.Close();
}

void Connection::closeNetwork(Socket& socket) {
  log_.Debug("Closing underlying network connection");
  socket.Drain();
  closeNetworkCalled_.Inc();
  // The peer may be sending still, so the reader goes on to the end. A reset would fail the peer's
  // next write, and with it calls whose answers it has received but not yet read. A dial that
  // failed has answered none.
  if (!status_.ReadLock()->dialling) socket.Linger(finalStallLimit);
  if (const Result<> closed = socket.Shutdown(); !closed) {
    log_.WithFields({{"remotePeer", RemotePeerInfo()}, ErrField(closed.error())})
        .Warn("Couldn't close connection to peer.");
  }
}

}  // namespace korvane::fernwire
