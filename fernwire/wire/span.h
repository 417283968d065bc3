#pragma once

#include <cstdint>
#include <string>

#include "fernwire/typed/buffer.h"
#include "platform/text.h"

namespace korvane::fernwire {

// Ties a call to a trace. All zeros by default.
class Span {
 public:
  Span() = default;
  Span(uint64_t traceID, uint64_t parentID, uint64_t spanID, bool traced)
      : traceID_(traceID), parentID_(parentID), spanID_(spanID), flags_(traced ? tracingFlag : 0) {}

  uint64_t TraceID() const { return traceID_; }
  uint64_t ParentID() const { return parentID_; }
  uint64_t SpanID() const { return spanID_; }

  bool TracingEnabled() const { return (flags_ & tracingFlag) != 0; }
  void EnableTracing(bool enabled);

  Span NewChildSpan() const;
  // Leaves a span without a parent traced with this probability. Others follow their parent.
  void sampleRootSpan(double sampleRate);

  Result<> read(typed::ReadBuffer& in);
  Result<> write(typed::WriteBuffer& out) const;
  std::string String() const;

  friend bool operator==(const Span&, const Span&) = default;

 private:
  static constexpr uint8_t tracingFlag = 0x01;

  uint64_t traceID_ = 0;
  uint64_t parentID_ = 0;
  uint64_t spanID_ = 0;
  uint8_t flags_ = 0;  // the other bits are carried unchanged
};

// The start of a new trace, traced.
Span NewRootSpan();

}  // namespace korvane::fernwire
