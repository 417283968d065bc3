#pragma once

#include <sys/socket.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/context.h"
#include "platform/result.h"

namespace korvane {

// An IPv4 or IPv6 address with its port.
struct Address {
  sockaddr* Raw() { return reinterpret_cast<sockaddr*>(&storage); }
  const sockaddr* Raw() const { return reinterpret_cast<const sockaddr*>(&storage); }

  // As in "127.0.0.1:80" and "[::1]:80".
  std::string String() const;

  sockaddr_storage storage{};
  socklen_t size = sizeof storage;
};

// The addresses, at least one, that "host:port" stands for. The host is a name, an IPv4 address or
// an IPv6 address in brackets; without one, it is every address of this machine.
//
// Fails with a NetError, or with the context's error when that ends first.
Result<std::vector<Address>> Resolve(const Context& ctx, std::string_view hostPort);

}  // namespace korvane
