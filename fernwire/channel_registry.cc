/*
 * Keeps the process's channels in one map by service name, behind a lock that a report holds from
 * start to end, so a channel cannot leave, and then be destroyed, while it is being asked.
 */
#include "fernwire/channel_registry.h"

#include <algorithm>

#include "fernwire/channel.h"

namespace korvane::fernwire {
namespace {

using channelMap = Guarded<std::map<std::string, std::vector<const Channel*>>>;

channelMap& existing() {
  // Never destroyed, so a channel that closes during static destruction still finds the map.
  static auto& channels = *new channelMap;
  return channels;
}

}  // namespace

void registerNewChannel(const Channel& channel) {
  (*existing().Lock())[channel.ServiceName()].push_back(&channel);
}

void removeClosedChannel(const Channel& channel) {
  const auto all = existing().Lock();
  std::vector<const Channel*>& list = (*all)[channel.ServiceName()];
  if (const auto found = std::ranges::find(list, &channel); found != list.end()) {
    *found = list.back();
    list.pop_back();
  }
}

ChannelInfos reportOtherChannels(const Channel& asking, const IntrospectionOptions& options) {
  const auto all = existing().Lock();
  ChannelInfos infos;
  for (const auto& [serviceName, channels] : *all) {
    // Made before the filter, so a service whose only channel is asking gets an empty list.
    std::vector<ChannelInfo>& others = infos[serviceName];
    for (const Channel* channel : channels) {
      if (channel != &asking) others.push_back(channel->ReportInfo(options));
    }
  }
  return infos;
}

}  // namespace korvane::fernwire
