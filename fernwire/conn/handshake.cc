// A connection's own conversations: the handshake and pings.

#include <utility>

#include "fernwire/conn/connection.h"

namespace korvane::fernwire {
namespace {

constexpr uint16_t protocolVersion = 2;
constexpr const char* libraryVersion = "1.0.5";
constexpr const char* hostPortKey = "host_port";
constexpr const char* processNameKey = "process_name";

// No host name with a port is longer. Anything that is cannot be dialled, and would only swell
// every table and report that names the peer.
constexpr size_t longestHostPort = 300;

// Why a step of the outbound handshake, which needs the state `wanted`, cannot be taken.
Result<> checkHandshakeState(connectionState state, connectionState wanted, std::string_view site) {
  if (state == wanted) return {};
  switch (state) {
    case connectionWaitingToRecvInitReq: return errConnectionWaitingOnPeerInit;
    case connectionWaitingToSendInitReq: return ErrConnectionNotReady;
    case connectionWaitingToRecvInitRes:
    case connectionActive: return errConnectionAlreadyActive;
    case connectionStartClose:
    case connectionInboundClosed:
    case connectionClosed: return ErrConnectionClosed;
  }
  return Errorf("connection is in unknown state: {} at {}", state, site);
}

}  // namespace

// What the log calls each step that can fail.
struct Connection::roundTripSites {
  std::string_view create, send, receive;
};

Result<> Connection::roundTrip(const Context& ctx, message& request, message& response,
                               const roundTripSites& sites) {
  const auto pass = gate_.Enter();
  if (!pass) return ErrInvalidConnectionState;

  request.id = NextMessageID();
  const auto mex =
      outbound_.newExchange({ctx, request.messageType(), request.id, /*bufferSize=*/1});
  if (!mex) return connectionError(sites.create, mex.error());
  if (auto sent = sendMessage(request); !sent) return connectionError(sites.send, sent.error());
  if (auto got = recvMessage(response, **mex); !got) {
    return connectionError(sites.receive, got.error());
  }
  return {};
}

TextMap Connection::getInitParams() const {
  return {{hostPortKey, LocalPeer().HostPort},
          {processNameKey, LocalPeer().ProcessName},
          {"fernwire_language", "c++"},
          {"fernwire_language_version", "23"},
          {"fernwire_version", libraryVersion}};
}

PeerInfo Connection::announcedPeer(const TextMap& initParams) const {
  PeerInfo peer{std::string(valueOf(initParams, hostPortKey)),
                std::string(valueOf(initParams, processNameKey))};
  peer.IsEphemeral = peer.IsEphemeralHostPort() || peer.HostPort.size() > longestHostPort;
  if (peer.IsEphemeral) peer.HostPort = remoteAddr_;
  return peer;
}

Result<> Connection::sendInit(const Context& ctx) {
  {
    const auto s = status_.Lock();
    TRY(checkHandshakeState(s->state, connectionWaitingToSendInitReq, "sendInit"));
    s->state = connectionWaitingToRecvInitRes;
    s->dialling = true;
  }
  initReq request;
  request.Version = protocolVersion;
  request.initParams = getInitParams();
  initRes response;
  return roundTrip(ctx, request, response,
                   {"create init req", "send init req", "receive init res"});
}

void Connection::handleInitReq(const Frame& frame) {
  initReq request;
  if (const Result<> parsed = frame.read(request); !parsed) {
    connectionError("parse init req", parsed.error());
    return;
  }
  if (request.Version < protocolVersion) {
    protocolError(request.id, Errorf("Unsupported protocol version {} from peer", request.Version));
    return;
  }

  PeerInfo peer = announcedPeer(request.initParams);
  status_.Lock()->remotePeerInfo = std::move(peer);
  for (const char* key : {hostPortKey, processNameKey}) {
    if (!request.initParams.contains(key)) {
      protocolError(request.id, Errorf("Header {} is required", key));
      return;
    }
  }
  if (readState() == connectionClosed) return;

  initRes response(request.id);
  response.Version = protocolVersion;
  response.initParams = getInitParams();
  if (const Result<> sent = sendMessage(response); !sent) {
    connectionError("send init res", sent.error());
    return;
  }
  moveState(connectionWaitingToRecvInitReq, connectionActive);
  raise(settings_.events.OnActive);
}

void Connection::handleInitRes(FramePtr frame) {
  if (auto due = checkHandshakeState(readState(), connectionWaitingToRecvInitRes, "handleInitRes");
      !due) {
    connectionError("handle init res", due.error());
    return;
  }
  initRes response;
  if (!frame->read(response)) {
    connectionError("parse init res", Error("failed to read initRes from frame"));
    return;
  }
  if (response.Version != protocolVersion) {
    protocolError(response.id,
                  Errorf("unsupported protocol version {} from peer", response.Version));
    return;
  }

  if (const auto s = status_.Lock();
      s->state == connectionWaitingToRecvInitRes && !s->ignoreRemotePeer) {
    s->remotePeerInfo = announcedPeer(response.initParams);
    s->state = connectionActive;
    s->dialling = false;
  }
  raise(settings_.events.OnActive);
  if (!outbound_.forwardPeerFrame(std::move(frame))) {
    connectionError("forard init res", errCannotHandleInitRes);
  }
}

Result<> Connection::ping(const Context& ctx) {
  pingReq request;
  pingRes response;
  return roundTrip(ctx, request, response, {"create ping exchange", "send ping", "receive pong"});
}

void Connection::handlePingReq(const Frame& frame) {
  const auto pass = gate_.Enter();
  if (!pass) return;
  if (!IsActive()) {
    protocolError(frame.Header.ID, Error("connection state is not active"));
  } else if (const Result<> sent = sendMessage(pingRes(frame.Header.ID)); !sent) {
    connectionError("send pong", sent.error());
  }
}

void Connection::handlePingRes(FramePtr frame) {
  const FrameHeader header = frame->Header;
  if (!outbound_.forwardPeerFrame(std::move(frame))) {
    log_.WithFields({{"response", header}}).Warn("Unexpected ping response.");
  }
}

}  // namespace korvane::fernwire
