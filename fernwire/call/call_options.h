#pragma once

#include <string>

#include "fernwire/call/retry.h"
#include "fernwire/wire/messages.h"

namespace korvane::fernwire {

// Names the scheme in which a call's arguments are encoded.
using Format = std::string;

// Shapes one outbound call. Each text is sent as a transport header, unless it is empty.
struct CallOptions {
  // With "raw" for a format that is not given.
  void setHeaders(transportHeaders& headers) const {
    headers[ArgSchemeHeader] = "raw";
    overrideHeaders(headers);
  }

  void overrideHeaders(transportHeaders& headers) const {
    if (!Format.empty()) headers[ArgSchemeHeader] = Format;
    if (!ShardKey.empty()) headers[ShardKeyHeader] = ShardKey;
    if (!RoutingDelegate.empty()) headers[RoutingDelegateHeader] = RoutingDelegate;
  }

  fernwire::Format Format;
  std::string ShardKey;
  // Of the request that the call is an attempt of. It must live until the response has been read.
  fernwire::RequestState* RequestState = nullptr;
  std::string RoutingDelegate;
};

}  // namespace korvane::fernwire
