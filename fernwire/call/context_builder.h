#pragma once

#include <memory>
#include <string>
#include <utility>

#include "fernwire/call/call_context.h"

namespace korvane::fernwire {

// Assembles the context of a call. For one thread at a time. The records that it points to are
// shared with every context that it builds.
class ContextBuilder {
 public:
  ContextBuilder& SetTimeout(Duration timeout);
  ContextBuilder& SetParentContext(Context parent);

  // Added to the parent's headers.
  ContextBuilder& AddHeader(const std::string& key, std::string value);
  // In place of the parent's headers.
  ContextBuilder& SetHeaders(HeadersPtr headers);

  ContextBuilder& SetFormat(Format format);
  ContextBuilder& SetShardKey(std::string shardKey);
  ContextBuilder& SetRoutingDelegate(std::string routingDelegate);

  ContextBuilder& SetRetryOptions(std::shared_ptr<fernwire::RetryOptions> options);
  ContextBuilder& SetTimeoutPerAttempt(Duration timeout);

  // Acts on whichever span Build chooses, the parent's too.
  ContextBuilder& DisableTracing();
  ContextBuilder& SetExternalSpan(uint64_t traceID, uint64_t spanID, uint64_t parentID,
                                  bool traced);

  ContextBuilder& setSpan(std::shared_ptr<Span> span);
  ContextBuilder& setIncomingCall(std::weak_ptr<IncomingCall> call);
  ContextBuilder& SetSpanForTest(std::shared_ptr<Span> span) { return setSpan(std::move(span)); }
  ContextBuilder& SetIncomingCallForTest(std::weak_ptr<IncomingCall> call) {
    return setIncomingCall(std::move(call));
  }

  // The context's span is the builder's, else the parent's, else the root of a new trace.
  [[nodiscard]] std::pair<ContextWithHeaders, Cancel> Build() const;

  Duration Timeout{};
  HeadersPtr Headers;
  std::shared_ptr<fernwire::CallOptions> CallOptions;
  bool TracingDisabled = false;
  std::shared_ptr<fernwire::RetryOptions> RetryOptions;
  Context ParentContext;

 private:
  HeadersPtr requestHeaders() const;

  std::weak_ptr<IncomingCall> incomingCall_;
  std::shared_ptr<Span> span_;
  bool replaceParentHeaders_ = false;
};

// The context of a call that begins a new trace. Keep the Cancel until the call is over.
[[nodiscard]] std::pair<Context, Cancel> NewContext(Duration timeout);

// The context that an inbound call's handler runs under.
[[nodiscard]] std::pair<Context, Cancel> newIncomingContext(std::weak_ptr<IncomingCall> call,
                                                            Duration timeout, const Span& span);

}  // namespace korvane::fernwire
