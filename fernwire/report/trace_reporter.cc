/*
 * Supplies two ready-made trace receivers, one that ignores traces and one that logs each as a
 * single line. The line is put together from small overloads that describe one part each, with the
 * list template calling the overload for its element type.
 */
#include "fernwire/report/trace_reporter.h"

#include "platform/output.h"

namespace korvane::fernwire {
namespace {

class nullReporter final : public TraceReporter {
  void Report(const TraceData&) override {}
};

std::string describe(const Annotation& a) {
  return fmt::format("{{Key:{} Timestamp:{}}}", a.Key, a.Timestamp);
}

std::string describe(const BinaryAnnotation& a) {
  return fmt::format("{{Key:{} Value:{}}}", a.Key, a.Value);
}

std::string describe(const TraceEndpoint& e) {
  return fmt::format("{{HostPort:{} ServiceName:{}}}", e.HostPort, e.ServiceName);
}

template <class T>
std::string describe(const std::pmr::vector<T>& list) {
  std::string text;
  // Every element's text has at least its braces, so `text` is empty only before the first one,
  // and no space leads the list.
  for (const T& element : list) text += (text.empty() ? "" : " ") + describe(element);
  return '[' + text + ']';
}

class simpleTraceReporter final : public TraceReporter {
  void Report(const TraceData& data) override {
    // All text is built before Report returns and nothing of `data` is kept; its lists may use
    // memory inside the object that collected the trace.
    Log("SimpleTraceReporter.Report span: "
        "{{Span:{} Annotations:{} BinaryAnnotations:{} Source:{} Target:{} Method:{}}}",
        data.Span, describe(data.Annotations), describe(data.BinaryAnnotations),
        describe(data.Source), describe(data.Target), data.Method);
  }
};

}  // namespace

const std::shared_ptr<TraceReporter>& NullReporter() {
  // Deliberately never freed, so calls that end during process exit can still report.
  static const auto& reporter =
      *new std::shared_ptr<TraceReporter>(std::make_shared<nullReporter>());
  return reporter;
}

const std::shared_ptr<TraceReporter>& SimpleTraceReporter() {
  static const auto& reporter =
      *new std::shared_ptr<TraceReporter>(std::make_shared<simpleTraceReporter>());
  return reporter;
}

}  // namespace korvane::fernwire
