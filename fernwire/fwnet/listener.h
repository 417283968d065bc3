#pragma once

#include <memory>

#include "platform/socket.h"

namespace korvane::fernwire::fwnet {

// A listener whose Close, when it succeeds, returns only once no Accept is running any more.
std::unique_ptr<Listener> WrapListener(std::unique_ptr<Listener> inner);

}  // namespace korvane::fernwire::fwnet
