#pragma once

#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "fernwire/wire/span.h"
#include "platform/wall_time.h"

namespace korvane::fernwire {

// Names a moment in a call. Its text must outlive every trace: use a literal.
using AnnotationKey = std::string_view;
inline constexpr AnnotationKey AnnotationKeyClientSend = "cs";
inline constexpr AnnotationKey AnnotationKeyClientReceive = "cr";
inline constexpr AnnotationKey AnnotationKeyServerReceive = "sr";
inline constexpr AnnotationKey AnnotationKeyServerSend = "ss";

struct Annotation {
  AnnotationKey Key;
  Time Timestamp;
};

struct BinaryAnnotation {
  std::string Key;
  std::string Value;
};

struct TraceEndpoint {
  std::string HostPort;
  std::string ServiceName;
};

// One side of one call.
struct TraceData {
  fernwire::Span Span;
  std::pmr::vector<Annotation> Annotations;
  std::pmr::vector<BinaryAnnotation> BinaryAnnotations;
  TraceEndpoint Source;
  TraceEndpoint Target;
  std::string Method;
};

// Receives the traced calls, from many threads at once.
class TraceReporter {
 public:
  virtual ~TraceReporter() = default;

  // A reporter that wants to keep `data` copies it.
  virtual void Report(const TraceData& data) = 0;
};

const std::shared_ptr<TraceReporter>& NullReporter();

// Logs each record to standard error.
const std::shared_ptr<TraceReporter>& SimpleTraceReporter();

}  // namespace korvane::fernwire
