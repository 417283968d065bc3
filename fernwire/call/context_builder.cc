/*
 * Collects the settings of a call and turns them into a context. The setters fill records that are
 * created on first use, and Build picks a span, limits the time, attaches the records and wraps
 * the result with the request headers. Build leaves the builder's own fields as they are, so it
 * can be called again.
 */
#include "fernwire/call/context_builder.h"

namespace korvane::fernwire {
namespace {

template <class T>
T& made(std::shared_ptr<T>& record) {
  if (!record) record = std::make_shared<T>();
  return *record;
}

}  // namespace

ContextBuilder& ContextBuilder::SetTimeout(Duration timeout) {
  Timeout = timeout;
  return *this;
}

ContextBuilder& ContextBuilder::SetParentContext(Context parent) {
  ParentContext = std::move(parent);
  return *this;
}

ContextBuilder& ContextBuilder::AddHeader(const std::string& key, std::string value) {
  // Writes into the current map in place, which may be one passed to SetHeaders or already held by
  // a built context.
  made(Headers)[key] = std::move(value);
  return *this;
}

ContextBuilder& ContextBuilder::SetHeaders(HeadersPtr headers) {
  Headers = std::move(headers);
  // Nothing resets this, so headers added later still do not bring the parent's back.
  replaceParentHeaders_ = true;
  return *this;
}

ContextBuilder& ContextBuilder::SetFormat(Format format) {
  made(CallOptions).Format = std::move(format);
  return *this;
}

ContextBuilder& ContextBuilder::SetShardKey(std::string shardKey) {
  made(CallOptions).ShardKey = std::move(shardKey);
  return *this;
}

ContextBuilder& ContextBuilder::SetRoutingDelegate(std::string routingDelegate) {
  made(CallOptions).RoutingDelegate = std::move(routingDelegate);
  return *this;
}

ContextBuilder& ContextBuilder::SetRetryOptions(std::shared_ptr<fernwire::RetryOptions> options) {
  RetryOptions = std::move(options);
  return *this;
}

ContextBuilder& ContextBuilder::SetTimeoutPerAttempt(Duration timeout) {
  made(RetryOptions).TimeoutPerAttempt = timeout;
  return *this;
}

ContextBuilder& ContextBuilder::DisableTracing() {
  TracingDisabled = true;
  return *this;
}

ContextBuilder& ContextBuilder::SetExternalSpan(uint64_t traceID, uint64_t spanID,
                                                uint64_t parentID, bool traced) {
  // The order differs here: Span takes the parent's ID before its own.
  span_ = std::make_shared<Span>(traceID, parentID, spanID, traced);
  return *this;
}

ContextBuilder& ContextBuilder::setSpan(std::shared_ptr<Span> span) {
  span_ = std::move(span);
  return *this;
}

ContextBuilder& ContextBuilder::setIncomingCall(std::weak_ptr<IncomingCall> call) {
  incomingCall_ = std::move(call);
  return *this;
}

std::pair<ContextWithHeaders, Cancel> ContextBuilder::Build() const {
  std::shared_ptr<Span> span = span_ ? span_ : CurrentSpan(ParentContext);
  // The new root is not kept in the builder, so a second Build without a span starts another
  // trace.
  if (!span) span = std::make_shared<Span>(NewRootSpan());
  if (TracingDisabled) span->EnableTracing(false);

  // A child cannot outlast its parent, whose earlier deadline wins. Timeout starts at zero, so
  // without SetTimeout the context has already expired.
  auto [timed, cancel] = ParentContext.WithTimeout(Timeout);
  const Context ctx =
      withFernwireParams(timed, {std::move(span), incomingCall_, CallOptions, RetryOptions});
  return {WrapWithHeaders(ctx, requestHeaders()), std::move(cancel)};
}

HeadersPtr ContextBuilder::requestHeaders() const {
  const HeadersPtr inherited = ContextWithHeaders(ParentContext).Headers();
  // Without a merge the builder's own map is handed on, not a copy, and it may be null.
  if (replaceParentHeaders_ || !inherited || inherited->empty()) return Headers;

  // Merging into a fresh map leaves both sources unchanged: a=1, b=2 from the parent and b=3 here
  // give a=1, b=3.
  auto merged = std::make_shared<TextMap>(Headers ? *Headers : TextMap());
  merged->insert(inherited->begin(), inherited->end());  // keeps the builder's values
  return merged;
}

std::pair<Context, Cancel> NewContext(Duration timeout) {
  return ContextBuilder().SetTimeout(timeout).Build();
}

std::pair<Context, Cancel> newIncomingContext(std::weak_ptr<IncomingCall> call, Duration timeout,
                                              const Span& span) {
  return ContextBuilder()
      .SetTimeout(timeout)
      .setIncomingCall(std::move(call))
      .setSpan(std::make_shared<Span>(span))
      .Build();
}

}  // namespace korvane::fernwire
