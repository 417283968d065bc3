#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fernwire/atomic/atomic.h"
#include "fernwire/conn/outbound_call.h"

namespace korvane::fernwire {

inline constexpr Sentinel errBlankHostPort{"Cannot create peer with blank hostPort"};

// What peers need of their channel.
class Connectable {
 public:
  virtual ~Connectable() = default;

  // Dials and completes the handshake.
  virtual Result<ConnectionPtr> Connect(const Context& ctx, std::string_view hostPort) = 0;
  virtual fernwire::Logger Logger() const = 0;
};

struct PeerRuntimeState {
  std::string HostPort;
  std::vector<ConnectionRuntimeState> OutboundConnections;
  std::vector<ConnectionRuntimeState> InboundConnections;
  uint64_t ChosenCount = 0;
  uint32_t SCCount = 0;
};

class Peer;
using PeerPtr = std::shared_ptr<Peer>;

// A remote host and port, with the connections to and from it. Thread-safe. It may outlive its
// channel, but then opens no connection.
class Peer {
 public:
  using Callback = std::function<void(Peer&)>;

  struct ConnectionCounts {
    size_t inbound, outbound;
  };

  // `onClosedConnRemoved` runs, with no lock held, when a connection has left or was refused.
  Peer(std::weak_ptr<Connectable> channel, std::string hostPort, Callback onClosedConnRemoved);

  const std::string& HostPort() const { return hostPort_; }

  Result<OutboundCallPtr> BeginCall(const Context& ctx, std::string_view serviceName,
                                    std::string_view methodName, const CallOptions& options = {});
  // One of the active connections, at random, or else a new one.
  Result<ConnectionPtr> GetConnection(const Context& ctx);
  Result<ConnectionPtr> Connect(const Context& ctx);

  // It must be active; an outbound one may also have begun to close.
  Result<> AddInboundConnection(const ConnectionPtr& c);
  Result<> AddOutboundConnection(const ConnectionPtr& c);
  // Forgets the connection if it has closed.
  void connectionCloseStateChange(const Connection& c);

  ConnectionCounts NumConnections() const;
  // The calls, pings and handshakes that this end has in flight.
  size_t NumPendingOutbound() const;

  // The hook that runs after every re-scoring.
  void setOnUpdate(Callback onUpdate) { state_.Lock()->onUpdate = std::move(onUpdate); }
  void callOnUpdateComplete();

  PeerRuntimeState IntrospectState(const IntrospectionOptions& options) const;

 private:
  friend class PeerList;
  friend class RootPeerList;
  friend class peerHold;

  using connectionList = std::vector<ConnectionPtr>;

  struct state {
    // The inbound and then the outbound connections, as one list.
    size_t size() const { return inboundConnections.size() + outboundConnections.size(); }
    const ConnectionPtr& getConn(size_t i) const;

    connectionList inboundConnections;
    connectionList outboundConnections;
    uint32_t scCount = 0;  // the peer lists that hold it
    Callback onUpdate;
  };

  ConnectionPtr getActiveConn() const;
  Result<> addConnection(const ConnectionPtr& c, connectionList state::* list,
                         connectionState latest);

  void addSC() { ++state_.Lock()->scCount; }
  void delSC() { --state_.Lock()->scCount; }
  // Where only a hold stands in the way, the root list is asked again when the last one ends.
  bool canRemove();

  const std::weak_ptr<Connectable> channel_;
  const std::string hostPort_;
  const Callback onClosedConnRemoved_;
  RwGuarded<state> state_;
  atomic::Uint64 chosenCount_;
  atomic::Uint32 holds_;
  atomic::Uint32 removalAsked_;
};

// Keeps a peer in the root list while a connection may be on its way to it. A new connection often
// overlaps the close of the last one; were the peer dropped for that, no call could find the new.
class peerHold {
 public:
  explicit peerHold(PeerPtr peer) : peer_(std::move(peer)) { peer_->holds_.Inc(); }
  peerHold(peerHold&&) = default;
  ~peerHold();

  const PeerPtr& Shared() const { return peer_; }
  Peer* operator->() const { return peer_.get(); }

 private:
  PeerPtr peer_;
};

Result<PeerPtr> newPeer(std::weak_ptr<Connectable> channel, std::string_view hostPort,
                        Peer::Callback onClosedConnRemoved);

}  // namespace korvane::fernwire
