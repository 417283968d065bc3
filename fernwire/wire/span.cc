/*
 * Makes, samples and serialises spans. NewRootSpan draws a trace ID, NewChildSpan derives further
 * spans from it, and read and write move a span's 25 bytes in the same field order. IDs and
 * sampling draw from two separate generators, each created on first use and never destroyed.
 */
#include "fernwire/wire/span.h"

#include "fernwire/wire/rand.h"

namespace korvane::fernwire {
namespace {

Rand& traceRng() {
  static auto& rng = *new Rand(clockSeed());
  return rng;
}

Rand& samplingRng() {
  static auto& rng = *new Rand(clockSeed());
  return rng;
}

}  // namespace

Span NewRootSpan() { return Span(traceRng().Int63(), 0, 0, /*traced=*/true); }

void Span::EnableTracing(bool enabled) {
  flags_ = enabled ? flags_ | tracingFlag : flags_ & ~tracingFlag;
}

Span Span::NewChildSpan() const {
  Span child = *this;
  child.parentID_ = spanID_;
  // A root's span ID is 0, so its child in trace 9 gets span 9 and parent 0; the next one down
  // gets parent 9 and a random span ID.
  child.spanID_ = spanID_ == 0 ? traceID_ : traceRng().Int63();
  return child;
}

void Span::sampleRootSpan(double sampleRate) {
  // No draw exceeds the usual rate of 1, so that one is spared the generator's lock.
  if (parentID_ == 0 && sampleRate < 1 && samplingRng().Float64() > sampleRate) {
    EnableTracing(false);
  }
}

Result<> Span::read(typed::ReadBuffer& in) {
  traceID_ = in.ReadUint64();
  parentID_ = in.ReadUint64();
  spanID_ = in.ReadUint64();
  flags_ = in.ReadSingleByte();
  return in.Err();
}

Result<> Span::write(typed::WriteBuffer& out) const {
  out.WriteUint64(traceID_);
  out.WriteUint64(parentID_);
  out.WriteUint64(spanID_);
  out.WriteSingleByte(flags_);
  return out.Err();
}

std::string Span::String() const {
  return fmt::format("TraceID={},ParentID={},SpanID={}", traceID_, parentID_, spanID_);
}

}  // namespace korvane::fernwire
