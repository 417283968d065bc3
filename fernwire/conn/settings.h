#pragma once

// What a connection is given by whoever makes it.

#include <functional>
#include <memory>

#include "fernwire/call/peer_info.h"
#include "fernwire/report/annotations.h"
#include "fernwire/report/logger.h"
#include "fernwire/report/stats_reporter.h"
#include "fernwire/wire/checksum.h"
#include "fernwire/wire/frame_pool.h"
#include "platform/quota.h"

namespace korvane::fernwire {

class Connection;
class Handler;

// Zero stands for the default.
struct ConnectionOptions {
  std::shared_ptr<fernwire::FramePool> FramePool;  // DefaultFramePool
  int RecvBufferSize = 0;                          // has no effect
  int SendBufferSize = 0;                          // unsent frames at which calls wait: 512
  fernwire::ChecksumType ChecksumType{};           // of outbound calls: CRC-32C
};

// Fails for a checksum type that does not exist.
Result<ConnectionOptions> withDefaults(ConnectionOptions options);

// What a channel shares with its connections and their calls. Nothing in it is null.
struct channelConnectionCommon {
  std::shared_ptr<StatsReporter> statsReporter = NullStatsReporter();
  std::shared_ptr<TraceReporter> traceReporter = NullReporter();
  TimeSource timeNow = Time::Now;
  double traceSampleRate = 1;
  Tags commonStatsTags;
  std::shared_ptr<Handler> handler;
  Quota inboundCalls;
  size_t maxRequestBytes = 0;
};

// Each may be absent. They run on whichever thread caused them, with no lock held.
struct connectionEvents {
  // On the reader, after every handshake, a repeated one too.
  std::function<void(Connection&)> OnActive;
  // After the move to connectionInboundClosed or, from there, to connectionClosed.
  std::function<void(Connection&)> OnCloseStateChange;
  // After an exchange has come, gone or timed out, when a peer has dialled, and when closing
  // begins.
  std::function<void(Connection&)> OnExchangeUpdated;
};

struct connectionSettings {
  std::shared_ptr<const channelConnectionCommon> common;
  Logger log;
  LocalPeerInfo localPeerInfo;
  ConnectionOptions options;
  connectionEvents events;
};

}  // namespace korvane::fernwire
