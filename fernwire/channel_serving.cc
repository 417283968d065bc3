// A channel's listener and its accept loop.

#include <algorithm>
#include <thread>
#include <utility>

#include "fernwire/channel.h"
#include "fernwire/fwnet/listener.h"
#include "platform/task.h"
#include "platform/tcp.h"

namespace korvane::fernwire {

Result<> Channel::ListenAndServe(std::string_view hostPort) {
  if (mutable_.ReadLock()->listener) return errAlreadyListening;
  return Serve(TRY(Listen(hostPort)));
}

Result<> Channel::Serve(std::unique_ptr<Listener> listener) {
  const auto m = mutable_.Lock();
  if (m->listener) return errAlreadyListening;
  m->listener = fwnet::WrapListener(std::move(listener));
  if (m->state != ChannelClient) return errInvalidStateForOp;

  // The loop needs the lock to do anything with a connection, so it cannot get ahead of us.
  TRY(StartThread(
      "accept", [channel = weak_from_this(), wrapped = m->listener] { serve(channel, *wrapped); }));
  m->state = ChannelListening;
  m->peerInfo.HostPort = m->listener->Addr();
  m->log = m->log.WithFields({{"hostPort", m->peerInfo.HostPort}});
  m->log.Debugf("{} ({}) listening on {}", m->peerInfo.ProcessName, serviceName_, m->peerInfo);
  return {};
}

// Holds the channel only between waits, so that dropping the channel can end the loop.
void Channel::serve(const std::weak_ptr<Channel>& channel, Listener& listener) {
  for (Duration acceptBackoff{};; std::this_thread::sleep_for(acceptBackoff)) {
    Result<SocketPtr> socket = listener.Accept();
    const ChannelPtr self = channel.lock();
    if (!self) return;
    if (socket) {
      acceptBackoff = {};
      self->adopt(std::move(*socket));
      continue;
    }

    const fernwire::Logger log = self->Logger().WithFields({ErrField(socket.error())});
    if (const auto* failure = socket.error().As<NetError>(); failure && failure->Temporary()) {
      acceptBackoff = std::clamp<Duration>(2 * acceptBackoff, 5ms, 1s);
      log.WithFields({{"backoff", acceptBackoff}}).Warn("Accept error, will wait and retry.");
    } else if (self->State() >= ChannelStartClose) {
      return;
    } else {
      log.Fatal("Unrecoverable accept error, closing server.");
    }
  }
}

// Over the limit, or without threads for it, the socket is dropped and so closed.
void Channel::adopt(SocketPtr socket) {
  std::optional<Quota::Permit> permit = inboundConnections_.TryTake();
  if (!permit) return;
  if (maxInboundStall_ > 0s) socket->KeepAlive(maxInboundStall_);
  const Result<ConnectionPtr> c = Connection::newInboundConnection(
      settingsForConnection(/*inbound=*/true), std::move(socket), std::move(*permit));
  if (!c) {
    return Logger().WithFields({ErrField(c.error())}).Error("Couldn't create new connection.");
  }

  const auto m = mutable_.Lock();
  std::erase_if(m->accepted, [](const auto& weak) { return weak.expired(); });
  m->accepted.push_back(*c);
}

}  // namespace korvane::fernwire
