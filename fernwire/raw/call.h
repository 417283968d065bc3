#pragma once

// Making calls whose arguments are whole byte strings.

#include <memory>
#include <string>
#include <string_view>

#include "fernwire/channel.h"

namespace korvane::fernwire::raw {

// An application error is an answer like any other; ask the response about it.
struct Answer {
  std::string Arg2;
  std::string Arg3;
  std::shared_ptr<OutboundCallResponse> Response;
};

// Runs one call to its end, on the calling thread.
Result<Answer> Call(const Context& ctx, Channel& channel, std::string_view hostPort,
                    std::string_view serviceName, std::string_view method, std::string_view arg2,
                    std::string_view arg3);

// The same for a call that has been begun.
Result<Answer> WriteArgs(const OutboundCallPtr& call, std::string_view arg2, std::string_view arg3);

}  // namespace korvane::fernwire::raw
