/*
 * Checks the exact text that loggers and the simple reporters produce, after cutting off the time
 * stamps, which change from run to run. It also checks that fields own their values, and that a
 * logger without a sink formats nothing yet still ends the process on a fatal message.
 */
#include <fmt/std.h>

#include "fernwire/report/annotations.h"
#include "fernwire/report/logger.h"
#include "fernwire/report/stats_reporter.h"
#include "testing/testing.h"

namespace korvane::fernwire {
namespace {

// Fails the test if its text is ever asked for, which shows that formatting was skipped.
struct neverFormatted {
  std::string String() const {
    ADD_FAILURE() << "formatted";
    return "";
  }
};

// Each line of `text` without its first `size` characters, which must match `prefix`.
std::string withoutPrefixes(const std::string& text, size_t size, const char* prefix) {
  std::string rest;
  std::istringstream lines(text);
  // getline strips the line break, so it is put back. Each line needs at least `size` characters,
  // or substr throws.
  for (std::string line; std::getline(lines, line); rest += line.substr(size) + '\n') {
    EXPECT_THAT(line.substr(0, size), testing::MatchesRegex(prefix));
  }
  return rest;
}

TEST(Logger, WritesEachLineOnceWithItsOwnFields) {
  StringWriter sink;
  const Logger base = NewLogger(sink);
  const Logger common = base.WithFields({{"id", 7}, {"on", true}});
  // Percent signs and braces must pass through, since the message is not used as a format.
  base.Info("100%d {}");
  common.WithFields({ErrField(Error("lost"))}).Error("e");
  // A repeated key replaces nothing: both id fields are printed, the logger's own first. The error
  // field of the line before must not show up here.
  common.WithFields({{"backoff", Duration(5ms)}, {"id", "again"}}).Warn("w");
  common.Debugf("{} of {}", 1, "two");

  EXPECT_EQ(sink.writes, 4);
  // The prefix is 16 characters: 8 for the time, a dot, 6 digits and a space.
  EXPECT_EQ(withoutPrefixes(sink.written, 16, "[0-9]{2}:[0-9]{2}:[0-9]{2}\\.[0-9]{6} "),
            "[I] 100%d {} tags: []\n"
            "[E] e tags: [{id 7} {on true} {error lost}]\n"
            "[W] w tags: [{id 7} {on true} {backoff 5ms} {id again}]\n"
            "[D] 1 of two tags: [{id 7} {on true}]\n");
}

TEST(Logger, AFieldOwnsItsValue) {
  std::string text = "a";
  // data() on a mutable string gives char* and c_str() gives const char*, so both pointer types
  // are tried.
  const LogFields fields = {{"mutable", text.data()},
                            {"constant", text.c_str()},
                            {"null", static_cast<char*>(nullptr)},
                            {"view", std::string_view(text)},
                            {"path", std::filesystem::path("/a/b")},
                            {"list", std::vector<std::string_view>{text, "b"}},
                            {"lists", std::vector<std::vector<Duration>>{{1s, 5ms}, {}}}};
  // Changing the text after the fields are made would show up in any field that kept only a
  // pointer or a view.
  text[0] = '!';

  std::string values;
  for (const LogField& field : fields) values += field.Value() + ',';
  // The path prints as one quoted value, not as a list of its parts, and an empty inner list
  // prints as "[]".
  EXPECT_EQ(values, R"(a,a,<nil>,a,"/a/b",[a b],[[1s 5ms] []],)");
}

TEST(Logger, TheNullLoggerFormatsNothingButFatalStillEnds) {
  const Logger log = NullLogger().WithFields({{"key", neverFormatted()}});
  log.Infof("{}", neverFormatted());
  log.Error("quiet");
  EXPECT_EQ(log.Fields().size(), 1U);

  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern "^$" demands that nothing reaches standard error. The threadsafe style runs the
  // statement in a freshly started process.
  EXPECT_EXIT(log.Fatal("quiet"), testing::ExitedWithCode(1), "^$");
}

TEST(Reporters, TheSimpleOnesPrint) {
  testing::internal::CaptureStderr();
  SimpleStatsReporter()->IncCounter("c", {{"a", "1"}, {"b", "2"}}, 3);
  SimpleStatsReporter()->UpdateGauge("g", {}, -4);
  SimpleStatsReporter()->RecordTimer("t", {}, 1500us);

  const TimeSource clock = [] { return Time(); };
  // The untraced round must print nothing, so just one trace line is expected.
  for (const bool traced : {true, false}) {
    Annotations trace(clock, *SimpleTraceReporter(), Span(1, 2, 3, traced), {"h:1", "a"},
                      {"h:2", "b"});
    trace.SetMethod("m");
    trace.AddAnnotationAt("cs", trace.GetTime());
    // Three entries exceed the room reserved for two, so the list has to grow and still keep them
    // all.
    for (const char* key : {"x", "y", "z"}) trace.AddBinaryAnnotation(key, "v");
    trace.Report();
  }

  // The prefix here is 20 characters: a date of 10, a space, a time of 8 and a space.
  EXPECT_EQ(withoutPrefixes(testing::internal::GetCapturedStderr(), 20, "[0-9/]{10} [0-9:]{8} "),
            "Stats: IncCounter(c, map[a:1 b:2]) +3\n"
            "Stats: UpdateGauge(g, map[]) = -4\n"
            "Stats: RecordTimer(t, map[]) = 1.5ms\n"
            "SimpleTraceReporter.Report span: {Span:TraceID=1,ParentID=2,SpanID=3"
            " Annotations:[{Key:cs Timestamp:0001-01-01 00:00:00 +0000 UTC}]"
            " BinaryAnnotations:[{Key:x Value:v} {Key:y Value:v} {Key:z Value:v}]"
            " Source:{HostPort:h:1 ServiceName:a} Target:{HostPort:h:2 ServiceName:b} Method:m}\n");
}

}  // namespace
}  // namespace korvane::fernwire
