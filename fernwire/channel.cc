// A channel's making and closing, and the calls that it begins.

#include "fernwire/channel.h"

#include <unistd.h>

#include <utility>

#include "fernwire/channel_registry.h"
#include "fernwire/introspection.h"
#include "platform/process.h"

namespace korvane::fernwire {
namespace {

// Routes a call by its service name. It does not keep the channel alive while the handler runs.
class channelHandler final : public Handler {
 public:
  explicit channelHandler(std::weak_ptr<const subChannelMap> subChannels)
      : subChannels_(std::move(subChannels)) {}

  void Handle(const Context& ctx, InboundCall& call) override {
    if (const HandlerPtr handler = handlerFor(call.ServiceName())) {
      return handler->Handle(ctx, call);
    }
    (void)call.Response().SendSystemError(ErrChannelClosed);
  }

 private:
  // Null once the channel is gone.
  HandlerPtr handlerFor(std::string_view serviceName) const {
    const auto subChannels = subChannels_.lock();
    if (!subChannels) return nullptr;
    // Sub-channels stay for good, so a name that a peer made up must not create one.
    const SubChannel* sub = subChannels->get(serviceName);
    return sub ? sub->CurrentHandler() : noMethods_;
  }

  const std::weak_ptr<const subChannelMap> subChannels_;
  const HandlerPtr noMethods_ = std::make_shared<handlerMap>();
};

}  // namespace

std::string String(ChannelState state) {
  switch (state) {
    case ChannelClient: return "ChannelClient";
    case ChannelListening: return "ChannelListening";
    case ChannelStartClose: return "ChannelStartClose";
    case ChannelInboundClosed: return "ChannelInboundClosed";
    case ChannelClosed: return "ChannelClosed";
  }
  return fmt::format("ChannelState({})", std::to_underlying(state));
}

Result<ChannelPtr> NewChannel(std::string serviceName, ChannelOptions options) {
  if (serviceName.empty()) return ErrNoServiceName;
  TRY(withDefaults(options.DefaultConnectionOptions));
  if (options.ProcessName.empty()) {
    options.ProcessName = fmt::format("{}[{}]", ProgramName(), getpid());
  }

  auto channel = std::make_shared<Channel>(Channel::passkey(), std::move(serviceName), options);
  channel->finishConstruction(options);
  return channel;
}

Channel::Channel(passkey, std::string serviceName, const ChannelOptions& options)
    : serviceName_(std::move(serviceName)),
      createdStack_(getStacks(/*all=*/false)),
      common_(std::make_shared<channelConnectionCommon>()),
      inboundConnections_(options.MaxInboundConnections),
      maxInboundStall_(options.MaxInboundStall),
      connectionOptions_(options.DefaultConnectionOptions),
      mutable_({.peerInfo = {{std::string(ephemeralHostPort), options.ProcessName}, serviceName_},
                .log = options.Logger.WithFields(
                    {{"service", serviceName_}, {"process", options.ProcessName}})}) {
  if (options.StatsReporter) common_->statsReporter = options.StatsReporter;
  if (options.TimeNow) common_->timeNow = options.TimeNow;
  if (options.TraceSampleRate) common_->traceSampleRate = *options.TraceSampleRate;
  common_->inboundCalls = Quota(options.MaxInboundCalls);
  common_->maxRequestBytes = options.MaxRequestBytes;
  createCommonStats();
}

void Channel::finishConstruction(const ChannelOptions& options) {
  peers_.emplace(std::make_shared<RootPeerList>(weak_from_this()));
  common_->handler = std::make_shared<channelHandler>(
      std::shared_ptr<const subChannelMap>(shared_from_this(), &subChannels_));

  auto reporter =
      options.TraceReporterFactory ? options.TraceReporterFactory(*this) : options.TraceReporter;
  if (reporter) common_->traceReporter = std::move(reporter);

  registerInternal();
  Logger().Debugf("NewChannel created at {}", createdStack_);
  registerNewChannel(*this);
}

void Channel::createCommonStats() {
  Tags& tags = common_->commonStatsTags;
  tags = {{"app", PeerInfo().ProcessName}, {"service", serviceName_}};
  if (const Result<std::string> host = HostName()) {
    tags["host"] = *host;
  } else {
    Logger().Infof("channel failed to get host: {}", host.error());
  }
}

Channel::~Channel() {
  if (State() < ChannelStartClose) Close();

  // What Close leaves alone or came after it has no owner from now on.
  const mutableState last = std::move(*mutable_.Lock());
  for (const auto& [id, recorded] : last.conns) recorded.connection->ensureClosing();
  for (const auto& weak : last.accepted) {
    if (const ConnectionPtr c = weak.lock()) c->ensureClosing();
  }
}

void Channel::Close() {
  Logger().Info("Channel.Close called");
  const auto conns = [this] {
    const auto m = mutable_.Lock();
    if (m->listener) (void)m->listener->Close();
    m->state = m->conns.empty() ? ChannelClosed : ChannelStartClose;
    return m->conns;
  }();
  // Without the lock, which their events need.
  for (const auto& [id, recorded] : conns) recorded.connection->ensureClosing();
  removeClosedChannel(*this);
}

void Channel::Register(HandlerPtr handler, std::string methodName) {
  GetSubChannel(serviceName_).Register(std::move(handler), std::move(methodName));
}

SubChannel& Channel::GetSubChannel(std::string_view serviceName,
                                   std::initializer_list<SubChannelOption> options) {
  SubChannel& sub = subChannels_.getOrAdd(serviceName, *this);
  for (const SubChannelOption& option : options) option(sub);
  return sub;
}

Result<OutboundCallPtr> Channel::BeginCall(const Context& ctx, std::string_view hostPort,
                                           std::string_view serviceName,
                                           std::string_view methodName,
                                           const CallOptions& options) {
  return TRY(rootPeers().Hold(hostPort))->BeginCall(ctx, serviceName, methodName, options);
}

Result<> Channel::Ping(const Context& ctx, std::string_view hostPort) {
  const peerHold peer = TRY(rootPeers().Hold(hostPort));
  return TRY(peer->GetConnection(ctx))->ping(ctx);
}

}  // namespace korvane::fernwire
