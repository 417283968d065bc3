#pragma once

// Every channel of the process that is not yet closed, so that each can report on the others.

#include "fernwire/runtime_state.h"

namespace korvane::fernwire {

class Channel;

// A channel must leave before it is destroyed. No channel's lock may be held in any of these.
void registerNewChannel(const Channel& channel);
void removeClosedChannel(const Channel& channel);

// A service name stays listed after its last channel has left.
ChannelInfos reportOtherChannels(const Channel& asking, const IntrospectionOptions& options);

}  // namespace korvane::fernwire
