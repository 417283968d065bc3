/*
 * Adapts a handler of whole byte strings to a channel's inbound calls: both arguments are read,
 * the handler runs, and its result or error is sent back.
 */
#include "fernwire/raw/handler.h"

#include <utility>

#include "fernwire/wire/arg_helpers.h"

namespace korvane::fernwire::raw {
namespace {

// A failed read returns before the handler runs and sends nothing from here.
Result<> serve(Handler& handler, const Context& ctx, InboundCall& call) {
  const Result<Res> res = handler.Handle(ctx, TRY(ReadArgs(call)));
  return res ? WriteResponse(call.Response(), *res) : call.Response().SendSystemError(res.error());
}

}  // namespace

Result<Args> ReadArgs(InboundCall& call) {
  Args args{.Caller = std::string(call.CallerName()),
            .Format = Format(call.Format()),
            .Method = call.MethodString()};
  TRY(ArgReadHelper(call.Arg2Reader()).Read(args.Arg2));
  TRY(ArgReadHelper(call.Arg3Reader()).Read(args.Arg3));
  return args;
}

Result<> WriteResponse(InboundCallResponse& response, const Res& res) {
  if (res.SystemErr) return response.SendSystemError(*res.SystemErr);
  // The error mark is set before either argument is written.
  if (res.IsErr) TRY(response.SetApplicationError());
  TRY(ArgWriteHelper(response.Arg2Writer()).Write(res.Arg2));
  return ArgWriteHelper(response.Arg3Writer()).Write(res.Arg3);
}

HandlerPtr Wrap(std::shared_ptr<Handler> handler) {
  return HandlerFunc([handler = std::move(handler)](const Context& ctx, InboundCall& call) {
    // Only failures to read or to send arrive here; an error returned by the handler itself is
    // sent to the caller, and reaches OnError only if that sending fails.
    if (const Result<> served = serve(*handler, ctx, call); !served) {
      handler->OnError(ctx, served.error());
    }
  });
}

}  // namespace korvane::fernwire::raw
