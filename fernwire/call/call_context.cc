/*
 * Stores the library's call data in a context under two keys and looks it up again. One key leads
 * to the call parameters, the other to a container of headers. Contexts hold both by shared
 * pointer, so a change made through one context shows in the others that share the record.
 */
#include "fernwire/call/call_context.h"

#include <atomic>
#include <utility>

#include "platform/output.h"

namespace korvane::fernwire {
namespace {

struct headersContainer {
  HeadersPtr reqHeaders;
  HeadersPtr respHeaders;
};

constexpr ContextKey<fernwireCtxParams> paramsKey;
constexpr ContextKey<headersContainer> headersKey;

}  // namespace

Context withFernwireParams(const Context& ctx, fernwireCtxParams params) {
  return ctx.WithValue(paramsKey, std::make_shared<fernwireCtxParams>(std::move(params)));
}

const fernwireCtxParams* getFernwireParams(const Context& ctx) { return ctx.Value(paramsKey); }

std::shared_ptr<Span> CurrentSpan(const Context& ctx) {
  const fernwireCtxParams* params = getFernwireParams(ctx);
  return params ? params->span : nullptr;
}

const CallOptions* currentCallOptions(const Context& ctx) {
  const fernwireCtxParams* params = getFernwireParams(ctx);
  return params ? params->options.get() : nullptr;
}

const RetryOptions& getRetryOptions(const Context& ctx) {
  const fernwireCtxParams* params = getFernwireParams(ctx);
  // The returned reference is good only while something, such as the context, still owns the
  // record.
  if (!params || !params->retryOptions) return defaultRetryOptions;
  // Requests on several threads may share the record. Each comes through here before it reads.
  int unset = 0;
  // Only a 0 is replaced: with a default of 5, 0 becomes 5 and 3 stays 3. The write goes to the
  // shared record, so the builder sees it too.
  std::atomic_ref(params->retryOptions->MaxAttempts)
      .compare_exchange_strong(unset, defaultRetryOptions.MaxAttempts);
  return *params->retryOptions;
}

std::optional<Error> contextError(const Context& ctx) {
  const std::optional<Error> error = ctx.Err();
  // An empty optional equals no error, so a live context passes through as empty, and other errors
  // pass unchanged.
  return error == Error(ErrDeadlineExceeded) ? Error(ErrTimeout) : error;
}

HeadersPtr ContextWithHeaders::Headers() const {
  const headersContainer* container = Value(headersKey);
  return container ? container->reqHeaders : nullptr;
}

HeadersPtr ContextWithHeaders::ResponseHeaders() const {
  const headersContainer* container = Value(headersKey);
  return container ? container->respHeaders : nullptr;
}

void ContextWithHeaders::SetResponseHeaders(HeadersPtr headers) const {
  headersContainer* container = Value(headersKey);
  if (!container) {
    Panic("SetResponseHeaders called on ContextWithHeaders not created via WrapWithHeaders");
  }
  container->respHeaders = std::move(headers);
}

// Each wrap makes a new container that hides an outer one, so response headers set below it do not
// reach the parent.
ContextWithHeaders WrapWithHeaders(const Context& ctx, HeadersPtr headers) {
  return ContextWithHeaders(ctx.WithValue(
      headersKey, std::make_shared<headersContainer>(headersContainer{std::move(headers)})));
}

}  // namespace korvane::fernwire
