#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fernwire/call/context_builder.h"
#include "fernwire/conn/inbound_call.h"
#include "fernwire/sub_channel.h"

namespace korvane::fernwire {

enum class ChannelState {
  ChannelClient = 1,
  ChannelListening,
  ChannelStartClose,     // until no connection serves a call any more
  ChannelInboundClosed,  // until every connection has closed
  ChannelClosed,
};
using enum ChannelState;

std::string String(ChannelState state);

inline constexpr Sentinel ErrNoServiceName{"no service name provided"};
inline constexpr Sentinel errAlreadyListening{"channel already listening"};
inline constexpr Sentinel errInvalidStateForOp{"channel is in an invalid state for that method"};

// Whatever is left zero or null takes its default.
struct ChannelOptions {
  ConnectionOptions DefaultConnectionOptions;
  std::string ProcessName;  // as in "prog[42]"
  fernwire::Logger Logger;
  std::shared_ptr<fernwire::StatsReporter> StatsReporter;
  TimeSource TimeNow;  // for traces and latencies; deadlines follow the steady clock
  std::shared_ptr<fernwire::TraceReporter> TraceReporter;
  // Takes the place of TraceReporter.
  std::function<std::shared_ptr<fernwire::TraceReporter>(Channel&)> TraceReporterFactory;
  std::optional<double> TraceSampleRate;  // 1

  // What peers can make the channel hold; by default, any amount.
  size_t MaxInboundConnections = 0;  // with or without a handshake; one more is closed at once
  size_t MaxInboundCalls = 0;        // in flight; one more gets ErrServerBusy
  size_t MaxRequestBytes = 0;        // of one request's three arguments; more is a bad request
  // How long an accepted connection outlasts a peer that has vanished or takes nothing of what is
  // sent to it; see Socket::KeepAlive. A peer that is merely idle stays.
  Duration MaxInboundStall{};
};

using ChannelPtr = std::shared_ptr<Channel>;
using SubChannelOption = std::function<void(SubChannel&)>;
using RetriableFunc = std::function<Result<>(const Context&, RequestState&)>;

Result<ChannelPtr> NewChannel(std::string serviceName, ChannelOptions options = {});

// One endpoint of the protocol: it serves calls, makes calls, or both. Thread-safe.
//
// Nothing within the library keeps a channel alive, and dropping it closes it. Calls in flight
// finish all the same. A busy channel's drop can end on one of the library's threads, a little
// later, so only Close frees the port at once.
class Channel final : public Connectable, public std::enable_shared_from_this<Channel> {
  struct passkey {};
  friend Result<ChannelPtr> NewChannel(std::string serviceName, ChannelOptions options);

 public:
  Channel(passkey, std::string serviceName, const ChannelOptions& options);
  ~Channel() override;

  // Serving. Both return once connections are being accepted.
  Result<> Serve(std::unique_ptr<Listener> listener);
  Result<> ListenAndServe(std::string_view hostPort);
  // For the channel's own service.
  void Register(HandlerPtr handler, std::string methodName);
  // Made if missing. The options are applied on every call.
  SubChannel& GetSubChannel(std::string_view serviceName,
                            std::initializer_list<SubChannelOption> options = {});

  // Calling. The context of a call must have a deadline.
  Result<OutboundCallPtr> BeginCall(const Context& ctx, std::string_view hostPort,
                                    std::string_view serviceName, std::string_view methodName,
                                    const CallOptions& options = {});
  Result<> Ping(const Context& ctx, std::string_view hostPort);
  // Always a new connection, and one that no peer lists.
  Result<ConnectionPtr> Connect(const Context& ctx, std::string_view hostPort) override;
  // Runs `attempt` until it succeeds or the context's RetryOptions allow no further one. To have
  // each go to another peer, pass the RequestState on in the CallOptions.
  Result<> RunWithRetry(const Context& runCtx, const RetriableFunc& attempt);

  // Stops listening and begins to close every connection, without waiting for them.
  void Close();
  ChannelState State() const { return mutable_.ReadLock()->state; }
  bool Closed() const { return State() == ChannelClosed; }

  const std::string& ServiceName() const { return serviceName_; }
  LocalPeerInfo PeerInfo() const { return mutable_.ReadLock()->peerInfo; }
  PeerList& Peers() { return *peers_; }
  RootPeerList& rootPeers() const { return peers_->Parent(); }
  fernwire::Logger Logger() const override { return mutable_.ReadLock()->log; }
  const std::shared_ptr<fernwire::StatsReporter>& StatsReporter() const {
    return common_->statsReporter;
  }
  const std::shared_ptr<fernwire::TraceReporter>& TraceReporter() const {
    return common_->traceReporter;
  }
  Tags StatsTags() const { return common_->commonStatsTags; }
  // Change them only while no connection can be made.
  fernwire::ConnectionOptions& ConnectionOptions() { return connectionOptions_; }

  RuntimeState IntrospectState(const IntrospectionOptions& options = {}) const;
  ChannelInfos IntrospectOthers(const IntrospectionOptions& options = {}) const;
  ChannelInfo ReportInfo(const IntrospectionOptions& options = {}) const;

 private:
  struct recordedConnection {
    ConnectionPtr connection;
    // The name that it was dialled by or first announced. What it announces later may differ.
    std::string peerName;
  };

  struct mutableState {
    ChannelState state = ChannelClient;
    LocalPeerInfo peerInfo;
    fernwire::Logger log;
    std::shared_ptr<Listener> listener;
    // From the end of the handshake until the connection has closed.
    std::map<uint32_t, recordedConnection> conns;
    // Those still in their handshake too, which Close leaves alone but nothing may outlast us.
    std::vector<std::weak_ptr<Connection>> accepted;
  };

  // channel.cc
  void finishConstruction(const ChannelOptions& options);
  void createCommonStats();

  // channel_serving.cc
  static void serve(const std::weak_ptr<Channel>& channel, Listener& listener);
  void adopt(SocketPtr socket);

  // channel_connections.cc
  connectionSettings settingsForConnection(bool inbound);
  // False for a connection that never became active, has closed or is recorded already.
  bool record(Connection& c, std::string_view peerName);
  PeerPtr peerOf(const Connection& c) const;
  void updatePeer(Peer& peer);
  void incomingConnectionActive(Connection& c);
  void exchangeUpdated(Connection& c);
  void closeLateConnections();
  void connectionCloseStateChange(Connection& c);

  // introspection.cc
  void registerInternal();

  const std::string serviceName_;
  const std::string createdStack_;
  const std::shared_ptr<channelConnectionCommon> common_;  // fixed once NewChannel has returned
  const Quota inboundConnections_;
  const Duration maxInboundStall_;
  fernwire::ConnectionOptions connectionOptions_;
  std::optional<PeerList> peers_;  // needs weak_from_this, so it is made after the constructor
  subChannelMap subChannels_;
  RwGuarded<mutableState> mutable_;
};

}  // namespace korvane::fernwire
