#pragma once

// What introspection shows of a channel. The parts are read one after another, not as one snapshot.

#include <map>
#include <string>
#include <vector>

#include "fernwire/call/peer_info.h"
#include "fernwire/peer/peer_list.h"

namespace korvane::fernwire {

using handlerType = std::string;

struct HandlerRuntimeState {
  handlerType Type;
  std::vector<std::string> Methods;
};

struct SubChannelRuntimeState {
  std::string Service;
  bool Isolated = false;
  std::vector<SubPeerScore> IsolatedPeers;
  HandlerRuntimeState Handler;
};

struct ChannelInfo {
  std::string CreatedStack;
  LocalPeerInfo LocalPeer;
};

// By service name.
using ChannelInfos = std::map<std::string, std::vector<ChannelInfo>>;

struct RuntimeState {
  std::string CreatedStack;
  LocalPeerInfo LocalPeer;
  std::map<std::string, SubChannelRuntimeState> SubChannels;
  PeerStates RootPeers;
  std::vector<SubPeerScore> Peers;
  size_t NumConnections = 0;
  ChannelInfos OtherChannels;
};

}  // namespace korvane::fernwire
