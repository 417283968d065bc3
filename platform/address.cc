/*
 * Turns "host:port" text into socket addresses and back. Resolve splits the text, tries the host
 * as a numeric address on the spot, and only then asks the resolver on a separate task, while the
 * caller waits for the answer or for its context to end.
 */
#include "platform/address.h"

#include <netdb.h>

#include <array>
#include <charconv>
#include <cstring>
#include <memory>

#include "platform/queue.h"
#include "platform/socket.h"
#include "platform/task.h"

namespace korvane {
namespace {

struct endpoint {
  std::string host;
  std::string port;
};

Result<endpoint> splitHostPort(std::string_view hostPort) {
  const auto malformed = [hostPort](const char* reason) {
    return Error::Make<NetError>(fmt::format("address {}", hostPort), EINVAL, reason);
  };

  const size_t colon = hostPort.rfind(':');
  // In "[::1]" the last colon belongs to the address, so a closing bracket at the end means that
  // no port follows.
  if (colon == std::string_view::npos || hostPort.ends_with(']')) return malformed("missing port");
  std::string_view host = hostPort.substr(0, colon);
  const std::string_view port = hostPort.substr(colon + 1);

  if (host.starts_with('[') && host.ends_with(']')) {
    host = host.substr(1, host.size() - 2);
  } else if (host.contains(':')) {
    return malformed("too many colons");
  }
  // getaddrinfo would take 70000 for 4464.
  uint16_t number = 0;
  // An empty port, a sign, a service name such as "http" or a number above 65535 fails here.
  const auto [end, failure] = std::from_chars(port.begin(), port.end(), number);
  if (failure != std::errc() || end != port.end()) return malformed("invalid port");
  return endpoint{std::string(host), std::string(port)};
}

Result<std::vector<Address>> lookUp(const endpoint& where, int flags) {
  // AI_PASSIVE matters only for a null host, which then means every local address. Naming one
  // socket type avoids repeating an address for each type.
  const addrinfo hints{.ai_flags = flags | AI_NUMERICSERV | AI_PASSIVE, .ai_socktype = SOCK_STREAM};
  addrinfo* found = nullptr;
  const char* host = where.host.empty() ? nullptr : where.host.c_str();
  if (const int failure = getaddrinfo(host, where.port.c_str(), &hints, &found)) {
    return Error::Make<NetError>("lookup " + where.host, EINVAL, gai_strerror(failure));
  }
  const std::unique_ptr<addrinfo, void (*)(addrinfo*)> owner(found, freeaddrinfo);

  // A name with both kinds is most often served on its IPv4 address.
  std::vector<Address> addresses;
  // One pass per family keeps the resolver's order within each.
  for (const int family : {AF_INET, AF_INET6}) {
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
      if (entry->ai_family != family) continue;
      Address& address = addresses.emplace_back();
      address.size = entry->ai_addrlen;
      std::memcpy(&address.storage, entry->ai_addr, entry->ai_addrlen);
    }
  }
  return addresses;
}

}  // namespace

std::string Address::String() const {
  std::array<char, NI_MAXHOST> host{};
  std::array<char, NI_MAXSERV> port{};
  getnameinfo(Raw(), size, host.data(), host.size(), port.data(), port.size(),
              NI_NUMERICHOST | NI_NUMERICSERV);
  return storage.ss_family == AF_INET6 ? fmt::format("[{}]:{}", host.data(), port.data())
                                       : fmt::format("{}:{}", host.data(), port.data());
}

Result<std::vector<Address>> Resolve(const Context& ctx, std::string_view hostPort) {
  const endpoint where = TRY(splitHostPort(hostPort));
  if (auto numeric = lookUp(where, AI_NUMERICHOST)) return numeric;

  // The resolver cannot be interrupted, so it runs on a task that can be left behind.
  const auto answer = std::make_shared<Queue<Result<std::vector<Address>>>>(1);
  // The task shares the queue and copies the name, so both outlive a caller that gives up. The
  // single slot takes the lone answer even if nobody is left to pop it.
  TRY(StartTask([answer, where] { (void)answer->Push(lookUp(where, 0)); }));
  // The popped item is itself a Result, so a failed lookup returns here too. An empty Pop has to
  // mean that the context ended, for Err holds nothing until then.
  if (auto addresses = answer->Pop(ctx)) return std::move(*addresses);
  return *ctx.Err();
}

}  // namespace korvane
