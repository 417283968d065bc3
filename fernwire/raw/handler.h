#pragma once

// Serving calls whose arguments are whole byte strings.

#include <memory>
#include <optional>
#include <string>

#include "fernwire/conn/handler.h"
#include "fernwire/conn/inbound_call.h"

namespace korvane::fernwire::raw {

inline constexpr Sentinel ErrAppError{"application error"};

struct Args {
  std::string Caller;
  fernwire::Format Format;
  std::string Method;
  std::string Arg2;
  std::string Arg3;
};

struct Res {
  // Whatever accounts for the answer's memory, for instance. It comes first, to be let go last.
  std::shared_ptr<void> Retained;
  std::optional<Error> SystemErr;  // when present, sent in place of all the rest
  bool IsErr = false;              // an application error
  std::string Arg2;
  std::string Arg3;
};

// Called from many threads at once.
class Handler {
 public:
  virtual ~Handler() = default;

  // An error goes to the caller as a system error.
  virtual Result<Res> Handle(const Context& ctx, const Args& args) = 0;
  // The request could not be read, or the answer not written.
  virtual void OnError(const Context& ctx, const Error& error) = 0;
};

Result<Args> ReadArgs(InboundCall& call);
Result<> WriteResponse(InboundCallResponse& response, const Res& res);

// A handler that can be registered with a channel.
HandlerPtr Wrap(std::shared_ptr<Handler> handler);

}  // namespace korvane::fernwire::raw
