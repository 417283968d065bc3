#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory_resource>
#include <utility>

#include "fernwire/report/trace_reporter.h"

namespace korvane::fernwire {

using TimeSource = std::function<Time()>;

// Collects the trace of one side of one call. For one thread at a time.
class Annotations {
 public:
  // The clock and the reporter must outlive it.
  Annotations(const TimeSource& timeNow, TraceReporter& reporter, const Span& span,
              TraceEndpoint source, TraceEndpoint target)
      : timeNow_(timeNow),
        reporter_(reporter),
        data_{.Span = span,
              .Annotations = std::pmr::vector<Annotation>(&arena_),
              .BinaryAnnotations = std::pmr::vector<BinaryAnnotation>(&arena_),
              .Source = std::move(source),
              .Target = std::move(target)} {
    data_.Annotations.reserve(usualCount);
    data_.BinaryAnnotations.reserve(usualCount);
  }

  Time GetTime() const { return timeNow_(); }

  void SetMethod(std::string_view method) { data_.Method = method; }
  void AddAnnotationAt(AnnotationKey key, Time at) { data_.Annotations.push_back({key, at}); }
  void AddBinaryAnnotation(std::string_view key, std::string_view value) {
    data_.BinaryAnnotations.push_back({std::string(key), std::string(value)});
  }

  // Only when the span is traced.
  void Report() const {
    if (data_.Span.TracingEnabled()) reporter_.Report(data_);
  }

 private:
  // The library adds two of each kind; room for those lies within the object.
  static constexpr size_t usualCount = 2;

  const TimeSource& timeNow_;
  TraceReporter& reporter_;
  alignas(std::max_align_t)
      std::array<std::byte, usualCount * (sizeof(Annotation) + sizeof(BinaryAnnotation))> room_;
  std::pmr::monotonic_buffer_resource arena_{room_.data(), room_.size()};
  TraceData data_;
};

}  // namespace korvane::fernwire
