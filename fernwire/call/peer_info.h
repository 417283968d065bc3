#pragma once

#include <string>
#include <string_view>

#include "platform/text.h"

namespace korvane::fernwire {

// What an end that does not listen announces as its address.
inline constexpr std::string_view ephemeralHostPort = "0.0.0.0:0";

// Who one end of a connection is.
struct PeerInfo {
  bool IsEphemeralHostPort() const { return HostPort.empty() || HostPort == ephemeralHostPort; }
  std::string String() const { return fmt::format("{}({})", HostPort, ProcessName); }

  std::string HostPort;
  std::string ProcessName;
  // It announced no address at which it can be reached, so HostPort is that of its socket.
  bool IsEphemeral = false;
};

struct LocalPeerInfo : PeerInfo {
  std::string String() const { return fmt::format("{}: {}", ServiceName, PeerInfo::String()); }

  std::string ServiceName;
};

}  // namespace korvane::fernwire
