/*
 * Keeps the connections to and from one remote address and picks an active one for a call,
 * dialling when there is none. A call goes from BeginCall through GetConnection and, if need be,
 * Connect, which lists the new connection before handing it out. The lists, the count of peer
 * lists and the update hook share one lock, and callbacks run after it is released, so they may
 * use the peer again. Whether the peer may leave the root list is settled between canRemove and
 * peerHold through two atomics.
 */
#include "fernwire/peer/peer.h"

#include <algorithm>
#include <utility>

#include "fernwire/wire/rand.h"

namespace korvane::fernwire {
namespace {

Rand& peerRng() {
  // Never destroyed, so threads still running at exit can use it.
  static auto& rng = *new Rand(clockSeed());
  return rng;
}

bool removeConnection(std::vector<ConnectionPtr>& list, const Connection& c) {
  const auto found = std::ranges::find(list, &c, &ConnectionPtr::get);
  if (found == list.end()) return false;
  found->swap(list.back());
  list.pop_back();
  return true;
}

std::vector<ConnectionRuntimeState> getConnectionRuntimeState(
    const std::vector<ConnectionPtr>& connections, const IntrospectionOptions& options) {
  std::vector<ConnectionRuntimeState> states;
  states.reserve(connections.size());
  for (const ConnectionPtr& c : connections) states.push_back(c->IntrospectState(options));
  return states;
}

}  // namespace

Result<PeerPtr> newPeer(std::weak_ptr<Connectable> channel, std::string_view hostPort,
                        Peer::Callback onClosedConnRemoved) {
  if (hostPort.empty()) return errBlankHostPort;
  return std::make_shared<Peer>(std::move(channel), std::string(hostPort),
                                std::move(onClosedConnRemoved));
}

Peer::Peer(std::weak_ptr<Connectable> channel, std::string hostPort, Callback onClosedConnRemoved)
    : channel_(std::move(channel)),
      hostPort_(std::move(hostPort)),
      onClosedConnRemoved_(std::move(onClosedConnRemoved)) {}

peerHold::~peerHold() {
  // A moved-from hold has no peer and does nothing. The swap clears the flag, so one request for
  // removal leads to at most one callback from here.
  if (peer_ && peer_->holds_.Dec() == 0 && peer_->removalAsked_.Swap(0) != 0) {
    peer_->onClosedConnRemoved_(*peer_);
  }
}

Result<OutboundCallPtr> Peer::BeginCall(const Context& ctx, std::string_view serviceName,
                                        std::string_view methodName, const CallOptions& options) {
  // First, so that a peer that cannot be reached counts as tried.
  if (options.RequestState) options.RequestState->AddSelectedPeer(hostPort_);
  return TRY(GetConnection(ctx))->beginCall(ctx, serviceName, methodName, options);
}

Result<ConnectionPtr> Peer::GetConnection(const Context& ctx) {
  if (ConnectionPtr active = getActiveConn()) return active;
  return Connect(ctx);
}

Result<ConnectionPtr> Peer::Connect(const Context& ctx) {
  // Held for the whole dial, so the channel cannot be destroyed during it.
  const std::shared_ptr<Connectable> channel = channel_.lock();
  if (!channel) return ErrChannelClosed;

  ConnectionPtr c = TRY(channel->Connect(ctx, hostPort_));
  TRY(AddOutboundConnection(c));
  c->callOnExchangeChange();  // our score has changed, and no call may follow to say so
  return c;
}

Result<> Peer::AddInboundConnection(const ConnectionPtr& c) {
  return addConnection(c, &state::inboundConnections, connectionActive);
}

Result<> Peer::AddOutboundConnection(const ConnectionPtr& c) {
  return addConnection(c, &state::outboundConnections, connectionStartClose);
}

// Lists the connection if its state lies between connectionActive and `latest`, which relies on
// the order of the enum's values. A refusal runs the callback too, once the lock has ended with
// the if statement, since the peer may now have nothing left to keep it.
Result<> Peer::addConnection(const ConnectionPtr& c, connectionList state::* list,
                             connectionState latest) {
  // Checked under the lock: a connection that closes later is then sure to find itself listed.
  if (const auto s = state_.Lock();
      c->readState() >= connectionActive && c->readState() <= latest) {
    // A peer that has left the root list is no longer told when its connections close.
    std::erase_if((*s).*list, [](const auto& old) { return old->readState() == connectionClosed; });
    ((*s).*list).push_back(c);
    return {};
  }
  onClosedConnRemoved_(*this);
  return ErrInvalidConnectionState;
}

void Peer::connectionCloseStateChange(const Connection& c) {
  if (c.readState() != connectionClosed) return;
  const bool found = [&] {
    const auto s = state_.Lock();
    return removeConnection(s->inboundConnections, c) ||
           removeConnection(s->outboundConnections, c);
  }();
  // A connection that was never listed, or has already been dropped, causes no callback.
  if (found) onClosedConnRemoved_(*this);
}

const ConnectionPtr& Peer::state::getConn(size_t i) const {
  const size_t inbound = inboundConnections.size();
  // With 2 inbound and 3 outbound connections, index 3 is the outbound one at 1.
  return i < inbound ? inboundConnections[i] : outboundConnections[i - inbound];
}

ConnectionPtr Peer::getActiveConn() const {
  const auto s = state_.ReadLock();
  const size_t size = s->size();
  // Starts at a random place and wraps around, so that load spreads and no connection is looked at
  // twice. With 3 connections and a start of 2, the order is 2, 0, 1.
  const size_t start = size > 1 ? peerRng().Intn(size) : 0;
  for (size_t i = 0; i < size; ++i) {
    if (const ConnectionPtr& c = s->getConn((start + i) % size); c->IsActive()) return c;
  }
  return nullptr;
}

Peer::ConnectionCounts Peer::NumConnections() const {
  const auto s = state_.ReadLock();
  return {s->inboundConnections.size(), s->outboundConnections.size()};
}

size_t Peer::NumPendingOutbound() const {
  const auto s = state_.ReadLock();
  size_t pending = 0;
  for (size_t i = 0; i < s->size(); ++i) pending += s->getConn(i)->NumPendingOutbound();
  return pending;
}

// With the flag set first, either this check sees no hold, or the last hold to end sees the flag
// and runs the callback. In the other order, a hold ending in between would be missed by both
// sides.
bool Peer::canRemove() {
  const auto s = state_.ReadLock();
  if (s->size() != 0 || s->scCount != 0) return false;
  removalAsked_.Store(1);  // before the check, which a hold may end just after
  return holds_.Load() == 0;
}

void Peer::callOnUpdateComplete() {
  // Copied, so that the hook runs with no lock held and may itself read this peer.
  const Callback onUpdate = state_.ReadLock()->onUpdate;
  if (onUpdate) onUpdate(*this);
}

PeerRuntimeState Peer::IntrospectState(const IntrospectionOptions& options) const {
  const auto s = state_.ReadLock();
  return {.HostPort = hostPort_,
          .OutboundConnections = getConnectionRuntimeState(s->outboundConnections, options),
          .InboundConnections = getConnectionRuntimeState(s->inboundConnections, options),
          .ChosenCount = chosenCount_.Load(),
          .SCCount = s->scCount};
}

}  // namespace korvane::fernwire
