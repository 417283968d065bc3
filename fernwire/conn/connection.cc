/*
 * Builds a connection around a socket and starts the two threads that run it, one writing and one
 * reading. An outbound connection is dialled first and starts out waiting to send the handshake;
 * an inbound one starts out waiting to receive it. Both go through newConnection, which settles
 * the options before any thread exists. From then on the threads, the channel and the closing code
 * share the state behind status_, and changes to it are made under its lock.
 */
#include "fernwire/conn/connection.h"

#include <utility>

#include "platform/task.h"
#include "platform/tcp.h"

namespace korvane::fernwire {
namespace {

constexpr int defaultSendBufferSize = 512;

// One counter for all channels, so connections of different channels do not share an ID either.
// Channels use it as the key of their records.
constinit atomic::Uint32 nextConnID;

}  // namespace

std::string String(connectionState state) {
  switch (state) {
    case connectionWaitingToRecvInitReq: return "connectionWaitingToRecvInitReq";
    case connectionWaitingToSendInitReq: return "connectionWaitingToSendInitReq";
    case connectionWaitingToRecvInitRes: return "connectionWaitingToRecvInitRes";
    case connectionActive: return "connectionActive";
    case connectionStartClose: return "connectionStartClose";
    case connectionInboundClosed: return "connectionInboundClosed";
    case connectionClosed: return "connectionClosed";
  }
  // Reached only by a value outside the enum. Without a default case, the compiler can warn of a
  // state that is missing above.
  return fmt::format("connectionState({})", std::to_underlying(state));
}

Result<ConnectionOptions> withDefaults(ConnectionOptions options) {
  if (!IsKnown(options.ChecksumType)) {
    return Errorf("unknown checksum type {}", std::to_underlying(options.ChecksumType));
  }
  if (!options.FramePool) options.FramePool = DefaultFramePool();
  if (options.SendBufferSize <= 0) options.SendBufferSize = defaultSendBufferSize;
  // None counts as unset here, just as a size of 0 or less does above, so a connection never runs
  // with it.
  if (options.ChecksumType == ChecksumTypeNone) options.ChecksumType = ChecksumTypeCrc32C;
  return options;
}

Result<ConnectionPtr> Connection::newOutboundConnection(connectionSettings settings,
                                                        const Context& ctx, Duration timeout,
                                                        std::string_view hostPort) {
  const auto [dialling, cancel] = ctx.WithTimeout(timeout);
  Result<SocketPtr> socket = Dial(dialling, hostPort);
  if (!socket) {
    const auto* failure = socket.error().As<NetError>();
    if (!failure || !failure->Timeout()) return socket.error();
    settings.log.WithFields({{"hostPort", hostPort}, {"timeout", timeout}})
        .Info("Outbound dial timed out");
    return ErrTimeout;
  }
  return newConnection(std::move(settings), {.socket = std::move(*socket)},
                       connectionWaitingToSendInitReq);
}

Result<ConnectionPtr> Connection::newInboundConnection(connectionSettings settings,
                                                       SocketPtr socket, Quota::Permit permit) {
  return newConnection(std::move(settings), {std::move(permit), std::move(socket)},
                       connectionWaitingToRecvInitReq);
}

Result<ConnectionPtr> Connection::newConnection(connectionSettings settings, link wire,
                                                connectionState state) {
  settings.options = TRY(withDefaults(settings.options));
  const auto shared = std::make_shared<link>(std::move(wire));
  auto c = std::make_shared<Connection>(passkey(), std::move(settings), *shared->socket, state);
  // Set before the threads start, since closing looks the socket up through it. It is a weak
  // reference: the threads' copies of shared keep the socket and the inbound permit, and both are
  // let go when the threads have ended.
  c->link_ = shared;

  // The writer comes first. Without a reader nothing can have happened yet, and closing the queue
  // is enough to end it again.
  TRY(StartThread(fmt::format("write-{}", c->ID()),
                  [c, shared] { c->writeFrames(*shared->socket); }));
  const Result<> reading =
      StartThread(fmt::format("read-{}", c->ID()), [c, shared] { c->readFrames(*shared->socket); });
  if (!reading) {
    c->sendCh_.Close();
    return reading.error();
  }
  return c;
}

// The exchange sets call back through a bare this, which stays valid because they are members and
// go when the connection does.
Connection::Connection(passkey, connectionSettings settings, Socket& socket, connectionState state)
    : settings_(std::move(settings)),
      connID_(nextConnID.Inc()),
      localAddr_(socket.LocalAddr()),
      remoteAddr_(socket.RemoteAddr()),
      log_(settings_.log.WithFields(
          {{"connID", connID_}, {"localAddr", localAddr_}, {"remoteAddr", remoteAddr_}})),
      status_({.state = state}),
      sendCh_(socket, settings_.options.SendBufferSize, log_),
      inbound_(
          log_, "inbound", [this] { callOnExchangeChange(); }, [this] { checkExchanges(); }),
      outbound_(
          log_, "outbound", [this] { callOnExchangeChange(); }, [this] { checkExchanges(); }) {
  log_.Debugf("created for {} ({}) local: {} remote: {}", LocalPeer().ServiceName,
              LocalPeer().ProcessName, localAddr_, remoteAddr_);
}

// Compares and changes in one hold of the lock. False means the connection was not in the state
// the caller expected, perhaps because another thread moved it first; Close then tries the next
// state.
bool Connection::moveState(connectionState from, connectionState to) {
  const auto s = status_.Lock();
  if (s->state != from) return false;
  s->state = to;
  return true;
}

// An event may be empty: the channel sets OnActive for inbound connections only. checkExchanges
// releases the state lock before it comes here, as the channel's handlers read the connection's
// state again.
void Connection::raise(const std::function<void(Connection&)>& event) {
  if (event) event(*this);
}

ConnectionRuntimeState Connection::IntrospectState(const IntrospectionOptions& options) const {
  // Held across both exchange sets, so that the state cannot move on between the parts of one
  // report.
  const auto s = status_.ReadLock();
  return {.ID = connID_,
          .ConnectionState = String(s->state),
          .LocalHostPort = localAddr_,
          .RemoteHostPort = remoteAddr_,
          .IsEphemeral = s->remotePeerInfo.IsEphemeral,
          .InboundExchange = inbound_.IntrospectState(options),
          .OutboundExchange = outbound_.IntrospectState(options)};
}

}  // namespace korvane::fernwire
