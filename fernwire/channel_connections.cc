// How a channel keeps track of its connections. Each is recorded once, under one peer, and leaves
// when it closes, in whatever order its handshake, its calls and its close are heard of.

#include <algorithm>
#include <utility>

#include "fernwire/channel.h"

namespace korvane::fernwire {
namespace {

Duration getTimeout(const Context& ctx) {
  return ctx.Deadline() ? *ctx.Deadline() - Clock::now() : 5s;
}

bool isClosing(ChannelState state) {
  return state == ChannelStartClose || state == ChannelInboundClosed;
}

}  // namespace

connectionSettings Channel::settingsForConnection(bool inbound) {
  const auto bound = [this](void (Channel::*handle)(Connection&)) {
    return [weak = weak_from_this(), handle](Connection& c) {
      if (const ChannelPtr self = weak.lock()) (*self.*handle)(c);
    };
  };
  connectionEvents events{.OnCloseStateChange = bound(&Channel::connectionCloseStateChange),
                          .OnExchangeUpdated = bound(&Channel::exchangeUpdated)};
  if (inbound) events.OnActive = bound(&Channel::incomingConnectionActive);

  const auto m = mutable_.ReadLock();
  return {common_, m->log, m->peerInfo, connectionOptions_, std::move(events)};
}

Result<ConnectionPtr> Channel::Connect(const Context& ctx, std::string_view hostPort) {
  if (const ChannelState state = State(); state > ChannelStartClose) {
    Logger().Debugf("Connect rejecting new connection as state is {}", state);
    return errInvalidStateForOp;
  }

  ConnectionPtr c = TRY(Connection::newOutboundConnection(settingsForConnection(/*inbound=*/false),
                                                          ctx, getTimeout(ctx), hostPort));
  TRY(c->sendInit(ctx));
  record(*c, hostPort);
  if (isClosing(State()) && c->startClose()) {
    c->Log().Debug("Channel is in start close, set connection to start close");
    closeLateConnections();
  }
  return c;
}

bool Channel::record(Connection& c, std::string_view peerName) {
  // Checked under the lock: a connection that closes later is then sure to find itself recorded.
  const auto m = mutable_.Lock();
  const connectionState state = c.readState();
  return state >= connectionActive && state < connectionClosed &&
         m->conns.try_emplace(c.ID(), c.shared_from_this(), std::string(peerName)).second;
}

PeerPtr Channel::peerOf(const Connection& c) const {
  const std::string name = [&] {
    const auto m = mutable_.ReadLock();
    const auto found = m->conns.find(c.ID());
    return found == m->conns.end() ? "" : found->second.peerName;
  }();
  return rootPeers().Get(name);
}

void Channel::updatePeer(Peer& peer) {
  peers_->updatePeer(peer);
  subChannels_.updatePeer(peer);
  peer.callOnUpdateComplete();
}

void Channel::incomingConnectionActive(Connection& c) {
  const std::string hostPort = c.RemotePeerInfo().HostPort;
  c.Log().Debugf("Add connection as an active peer for {}", hostPort);
  if (!record(c, hostPort)) return;

  if (const Result<peerHold> peer = rootPeers().Hold(hostPort)) {
    (void)(*peer)->AddInboundConnection(c.shared_from_this());  // unless it is closing already
    updatePeer(*peer->Shared());
  }
}

void Channel::exchangeUpdated(Connection& c) {
  if (const PeerPtr peer = peerOf(c)) updatePeer(*peer);
}

// A closing channel still dials, for its handlers' sake, and such a connection closes behind its
// first call. Once no call is being served, it waits for that no longer.
void Channel::closeLateConnections() {
  std::vector<ConnectionPtr> late;
  if (const auto m = mutable_.ReadLock(); isClosing(m->state)) {
    for (const auto& [id, recorded] : m->conns) {
      const ConnectionPtr& c = recorded.connection;
      if (c->NumPendingInbound() > 0) return;
      if (c->readState() == connectionStartClose) late.push_back(c);
    }
  }
  // Closing one leads back here, so the rest may have been seen to by then.
  for (const ConnectionPtr& c : late) {
    if (c->readState() == connectionStartClose) c->ensureClosing();
  }
}

void Channel::connectionCloseStateChange(Connection& c) {
  const bool closed = c.readState() == connectionClosed;
  const PeerPtr peer = peerOf(c);
  if (closed) mutable_.Lock()->conns.erase(c.ID());
  if (peer) {
    peer->connectionCloseStateChange(c);
    updatePeer(*peer);
  }
  closeLateConnections();

  // In one hold of the lock, so that of two connections closing at once the slower cannot put the
  // channel back a state.
  const auto m = mutable_.Lock();
  if (!isClosing(m->state)) return;
  connectionState minState = connectionClosed;
  for (const auto& [id, recorded] : m->conns) {
    minState = std::min(minState, recorded.connection->readState());
  }
  if (minState == connectionClosed) m->state = ChannelClosed;
  if (minState == connectionInboundClosed) m->state = ChannelInboundClosed;
  c.Log().Debugf("ConnectionCloseStateChange channel state = {} connection minState = {}", m->state,
                 minState);
}

}  // namespace korvane::fernwire
