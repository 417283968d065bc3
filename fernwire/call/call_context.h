#pragma once

// What the library keeps in a context, and how it is found again.

#include <memory>
#include <optional>
#include <string_view>

#include "fernwire/call/call_options.h"
#include "fernwire/call/peer_info.h"
#include "fernwire/wire/span.h"
#include "platform/context.h"

namespace korvane::fernwire {

// The inbound call that a context serves.
class IncomingCall {
 public:
  virtual ~IncomingCall() = default;

  virtual std::string_view CallerName() const = 0;
  virtual PeerInfo RemotePeer() const = 0;
  virtual std::string_view RoutingDelegate() const = 0;
  virtual std::string_view ShardKey() const = 0;
};

// The records are shared with the builder that made the context, not copied.
struct fernwireCtxParams {
  std::shared_ptr<Span> span;
  std::weak_ptr<IncomingCall> call;  // weak, for the call holds its context
  std::shared_ptr<CallOptions> options;
  std::shared_ptr<RetryOptions> retryOptions;
};

Context withFernwireParams(const Context& ctx, fernwireCtxParams params);

// Each is null when the context has none.
const fernwireCtxParams* getFernwireParams(const Context& ctx);
std::shared_ptr<Span> CurrentSpan(const Context& ctx);
const CallOptions* currentCallOptions(const Context& ctx);

// The context's own, with the default written over a MaxAttempts of 0; or the default options.
const RetryOptions& getRetryOptions(const Context& ctx);

// As the library reports it: a passed deadline is ErrTimeout.
std::optional<Error> contextError(const Context& ctx);

// Application headers; null for none.
using HeadersPtr = std::shared_ptr<TextMap>;

// A context seen with its request and response headers, which every context derived from it shares.
class ContextWithHeaders : public Context {
 public:
  explicit ContextWithHeaders(Context ctx) : Context(std::move(ctx)) {}

  HeadersPtr Headers() const;
  // These two take no lock: they are for the thread that runs the call.
  HeadersPtr ResponseHeaders() const;
  // Requires a context that descends from WrapWithHeaders.
  void SetResponseHeaders(HeadersPtr headers) const;
};

// With these request headers and no response headers yet.
ContextWithHeaders WrapWithHeaders(const Context& ctx, HeadersPtr headers);

}  // namespace korvane::fernwire
