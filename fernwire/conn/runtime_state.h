#pragma once

// What introspection shows of a connection.

#include <cstdint>
#include <string>
#include <vector>

#include "fernwire/wire/messages.h"

namespace korvane::fernwire {

struct IntrospectionOptions {
  bool IncludeExchanges = false;
  bool IncludeEmptyPeers = false;
};

struct ExchangeRuntimeState {
  uint32_t ID = 0;
  messageType MessageType{};
};

struct ExchangeSetRuntimeState {
  std::string Name;
  size_t Count = 0;
  std::vector<ExchangeRuntimeState> Exchanges;
};

struct ConnectionRuntimeState {
  uint32_t ID = 0;
  std::string ConnectionState;
  std::string LocalHostPort;
  std::string RemoteHostPort;  // the socket's, not what the peer announced
  bool IsEphemeral = false;
  ExchangeSetRuntimeState InboundExchange;
  ExchangeSetRuntimeState OutboundExchange;
};

}  // namespace korvane::fernwire
