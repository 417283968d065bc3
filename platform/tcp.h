#pragma once

// Opening TCP connections and listeners. Addresses are "host:port", as Resolve takes them.

#include <memory>
#include <string_view>

#include "platform/context.h"
#include "platform/socket.h"

namespace korvane {

// Tries each address of the host in turn. A passed deadline is a NetError that reports Timeout; a
// cancellation is ErrCancelled.
Result<SocketPtr> Dial(const Context& ctx, std::string_view hostPort);

// The address can be bound again as soon as the listener is closed.
Result<std::unique_ptr<Listener>> Listen(std::string_view hostPort);

}  // namespace korvane
