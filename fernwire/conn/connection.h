#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "fernwire/atomic/atomic.h"
#include "fernwire/call/call_options.h"
#include "fernwire/conn/exchange.h"
#include "fernwire/conn/method_gate.h"
#include "fernwire/conn/send_queue.h"
#include "fernwire/conn/settings.h"
#include "platform/socket.h"

namespace korvane::fernwire {

// A connection only ever moves to a later state.
enum class connectionState {
  connectionWaitingToRecvInitReq = 1,  // accepted
  connectionWaitingToSendInitReq,      // dialled
  connectionWaitingToRecvInitRes,
  connectionActive,
  connectionStartClose,     // until the inbound calls have finished
  connectionInboundClosed,  // until the outbound calls have
  connectionClosed,
};
using enum connectionState;

std::string String(connectionState state);

inline constexpr Sentinel ErrConnectionClosed{"connection is closed"};
inline constexpr Sentinel ErrConnectionNotReady{"connection is not yet ready"};
inline constexpr Sentinel ErrInvalidConnectionState{"connection is in an invalid state"};
inline constexpr Sentinel ErrSendBufferFull{"connection send buffer is full, cannot send frame"};
inline constexpr Sentinel errConnectionAlreadyActive{"connection is already active"};
inline constexpr Sentinel errConnectionWaitingOnPeerInit{
    "connection is waiting for the peer to sent init"};
inline constexpr Sentinel errCannotHandleInitRes{"could not return init-res to handshake thread"};
inline constexpr Sentinel errInboundRequestAlreadyActive{
    "inbound request is already active; possible duplicate client id"};

class OutboundCall;
using ConnectionPtr = std::shared_ptr<Connection>;

// One TCP connection, over which both ends make calls. Thread-safe.
//
// A reader thread and a writer thread keep it alive, and the socket open, until it has closed or
// failed. Its calls hold it too.
class Connection : public std::enable_shared_from_this<Connection> {
  struct passkey {};

 public:
  // Dials. Follow with sendInit.
  static Result<ConnectionPtr> newOutboundConnection(connectionSettings settings,
                                                     const Context& ctx, Duration timeout,
                                                     std::string_view hostPort);
  // The permit is held for as long as the socket is open.
  static Result<ConnectionPtr> newInboundConnection(connectionSettings settings, SocketPtr socket,
                                                    Quota::Permit permit = {});

  Connection(passkey, connectionSettings settings, Socket& socket, connectionState state);

  // A failure of either, an ended context included, closes the connection.
  Result<> sendInit(const Context& ctx);
  Result<> ping(const Context& ctx);

  // Writes the method name. The context must have a deadline.
  Result<std::shared_ptr<OutboundCall>> beginCall(const Context& ctx, std::string_view serviceName,
                                                  std::string_view methodName,
                                                  const CallOptions& options);

  // Queues an error frame, without waiting.
  Result<> SendSystemError(uint32_t id, const Span& span, const Error& error);

  // Begins the orderly close: calls in flight finish, and what is queued is written.
  Result<> Close();
  // Refuses inbound calls from now on, but leaves the close to go on when the next exchange ends.
  // False unless the connection was active.
  bool startClose() { return moveState(connectionActive, connectionStartClose); }
  // Close, or for a connection that is closing already, as much more of it as is possible now.
  void ensureClosing() {
    if (!Close()) checkExchanges();
  }

  uint32_t ID() const { return connID_; }
  connectionState readState() const { return status_.ReadLock()->state; }
  bool IsActive() const { return readState() == connectionActive; }
  // Empty before the handshake.
  PeerInfo RemotePeerInfo() const { return status_.ReadLock()->remotePeerInfo; }
  const LocalPeerInfo& LocalPeer() const { return settings_.localPeerInfo; }
  const channelConnectionCommon& Common() const { return *settings_.common; }
  const Logger& Log() const { return log_; }
  size_t NumPendingInbound() const { return inbound_.count(); }
  size_t NumPendingOutbound() const { return outbound_.count(); }
  uint32_t NextMessageID() { return nextMessageID_.Inc(); }
  void callOnExchangeChange() { raise(settings_.events.OnExchangeUpdated); }

  ConnectionRuntimeState IntrospectState(const IntrospectionOptions& options) const;

 private:
  friend class reqResWriter;

  // Shared by the reader and the writer. The descriptor closes when both have ended.
  struct link {
    Quota::Permit permit;
    SocketPtr socket;
  };

  struct status {
    connectionState state{};
    PeerInfo remotePeerInfo;
    bool ignoreRemotePeer = false;  // after a connection error, a late handshake changes nothing
    bool dialling = false;          // from sending the init request until its answer is accepted
  };

  static Result<ConnectionPtr> newConnection(connectionSettings settings, link wire,
                                             connectionState state);
  FramePtr newFrame() const { return settings_.options.FramePool->Get(); }
  bool moveState(connectionState from, connectionState to);
  void raise(const std::function<void(Connection&)>& event);

  // handshake.cc
  TextMap getInitParams() const;
  PeerInfo announcedPeer(const TextMap& initParams) const;
  void handleInitReq(const Frame& frame);
  void handleInitRes(FramePtr frame);
  void handlePingReq(const Frame& frame);
  void handlePingRes(FramePtr frame);
  struct roundTripSites;
  Result<> roundTrip(const Context& ctx, message& request, message& response,
                     const roundTripSites& sites);

  // frame_pumps.cc
  void readFrames(Socket& socket);
  void dispatchFrame(FramePtr frame);
  void writeFrames(Socket& socket);
  Result<> sendMessage(const message& msg);
  static Result<> recvMessage(message& msg, messageExchange& mex);

  // closing.cc. The two kinds of error give the SystemError to report.
  Error connectionError(std::string_view site, const Error& error);
  Error logConnectionError(std::string_view site, const Error& error) const;
  Error protocolError(uint32_t id, const Error& error);
  void checkExchanges();
  void limitStall(Duration limit);
  void startCloseSendCh();
  void closeSendCh();
  void closeNetwork(Socket& socket);

  // inbound_call.cc
  void handleCallReq(FramePtr frame);

  // outbound_call.cc
  void handleError(FramePtr frame);

  const connectionSettings settings_;  // first, so that its frame pool outlives the frames below
  const uint32_t connID_;
  const std::string localAddr_;
  const std::string remoteAddr_;
  const Logger log_;
  std::weak_ptr<link> link_;

  RwGuarded<status> status_;
  sendQueue sendCh_;
  messageExchangeSet inbound_;   // the calls that this end serves
  messageExchangeSet outbound_;  // its own calls, handshake and pings
  pendingMethodsGate gate_;
  atomic::Uint32 nextMessageID_;
  atomic::Int32 closeNetworkCalled_;
  atomic::Uint32 stoppedExchanges_;
};

}  // namespace korvane::fernwire
