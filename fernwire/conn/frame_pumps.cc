// A connection's reader and writer threads, and the sending of single frames.

#include <utility>

#include "fernwire/conn/connection.h"

namespace korvane::fernwire {

void Connection::readFrames(Socket& socket) {
  for (;;) {
    // A new frame each time round, because dispatchFrame takes the last one over and an exchange
    // may still have it queued.
    FramePtr frame = newFrame();
    const Result<> received = frame->ReadIn(socket);
    if (received) {
      // Runs on this thread, so an exchange with a full queue holds up reading for the whole
      // connection until it takes a frame or ends.
      dispatchFrame(std::move(frame));
    } else if (closeNetworkCalled_.Load() != 0) {
      return log_.Debugf("Ignoring error after connection was closed: {}", received);
    } else {
      connectionError("read frames", received.error());
      return;
    }
  }
}

void Connection::dispatchFrame(FramePtr frame) {
  // Where forwarding fails, the conversation has ended and has its own error already.
  switch (frame->Header.messageType) {
    case messageTypeInitReq: return handleInitReq(*frame);
    case messageTypeInitRes: return handleInitRes(std::move(frame));
    case messageTypePingReq: return handlePingReq(*frame);
    case messageTypePingRes: return handlePingRes(std::move(frame));
    case messageTypeError: return handleError(std::move(frame));
    case messageTypeCallReq: return handleCallReq(std::move(frame));
    // The frame type picks the set, because the id alone cannot: id 7 may name a peer's call in
    // inbound_ and one of our own in outbound_ at the same time.
    case messageTypeCallReqContinue: return (void)inbound_.forwardPeerFrame(std::move(frame));
    case messageTypeCallRes:
    case messageTypeCallResContinue: return (void)outbound_.forwardPeerFrame(std::move(frame));
  }
  log_.WithFields({{"header", frame->Header}, {"remotePeer", RemotePeerInfo()}})
      .Error("Received unexpected frame.");
}

void Connection::writeFrames(Socket& socket) {
  if (const Result<> written = sendCh_.WriteUntilClosed(); !written) {
    connectionError("write frames", written.error());
  }
  // Reached whether the queue was closed or a write failed; a failure has been reported by then.
  closeNetwork(socket);
}

// Gives up at once when the queue is full. ErrSendBufferFull sets this apart from a message that
// could not be written into a frame, and SendSystemError tells the two apart by it.
Result<> Connection::sendMessage(const message& msg) {
  FramePtr frame = newFrame();
  TRY(frame->write(msg));
  if (!sendCh_.TryPush(std::move(frame))) return ErrSendBufferFull;
  return {};
}

Result<> Connection::recvMessage(message& msg, messageExchange& mex) {
  const Result<FramePtr> frame = mex.recvPeerFrameOfType(msg.messageType());
  if (frame) return (*frame)->read(msg);
  // The peer's error frame arrives as an errorMessage and becomes a SystemError here. Errors of
  // the exchange itself, such as an ended context, pass through unchanged.
  const auto* errorFrame = frame.error().As<errorMessage>();
  return errorFrame ? errorFrame->AsSystemError() : frame.error();
}

Result<> Connection::SendSystemError(uint32_t id, const Span& span, const Error& error) {
  errorMessage msg;
  msg.id = id;
  msg.errCode = GetSystemErrorCode(error);
  msg.tracing = span;
  msg.message = GetSystemErrorMessage(error);

  // The lock keeps the connection from reaching connectionClosed, and so the queue from closing.
  const Result<> sent = [&] {
    const auto s = status_.ReadLock();
    // Only connectionClosed refuses; a connection that is still closing takes error frames.
    return s->state == connectionClosed ? ErrConnectionClosed : sendMessage(msg);
  }();
  if (sent) return {};

  if (sent.error() == ErrConnectionClosed) {
    log_.Infof("Could not send error frame to {} on closed conn for {} : {}", RemotePeerInfo(), id,
               error);
    return Errorf("failed to send error frame, connection state {}", connectionClosed);
  }
  const Logger log = log_.WithFields({{"remotePeer", RemotePeerInfo()}, {"id", id}});
  if (sent.error() == ErrSendBufferFull) {
    // The peer will not get this error, so it is logged here. The warning below logs why the frame
    // could not be made instead.
    log.WithFields({ErrField(error)}).Warn("Couldn't send outbound frame.");
    return Error("failed to send error frame, buffer full");
  }
  log.WithFields({ErrField(sent.error())}).Warn("Couldn't create outbound frame.");
  return Error("failed to create outbound error frame");
}

}  // namespace korvane::fernwire
