/*
 * Carries one call through in a fixed order: both arguments are written, then both parts of the
 * answer are read, and the first failure ends it with that error.
 */
#include "fernwire/raw/call.h"

#include "fernwire/wire/arg_helpers.h"

namespace korvane::fernwire::raw {

Result<Answer> Call(const Context& ctx, Channel& channel, std::string_view hostPort,
                    std::string_view serviceName, std::string_view method, std::string_view arg2,
                    std::string_view arg3) {
  return WriteArgs(TRY(channel.BeginCall(ctx, hostPort, serviceName, method)), arg2, arg3);
}

Result<Answer> WriteArgs(const OutboundCallPtr& call, std::string_view arg2,
                         std::string_view arg3) {
  TRY(ArgWriteHelper(call->Arg2Writer()).Write(arg2));
  TRY(ArgWriteHelper(call->Arg3Writer()).Write(arg3));

  // The pointer leads to the response but shares ownership of the call, so the response stays
  // valid while the answer is kept, even after the caller lets go of the call.
  Answer answer{.Response = {call, &call->Response()}};
  TRY(ArgReadHelper(answer.Response->Arg2Reader()).Read(answer.Arg2));
  TRY(ArgReadHelper(answer.Response->Arg3Reader()).Read(answer.Arg3));
  return answer;
}

}  // namespace korvane::fernwire::raw
