/*
 * Carries log lines from a logger to its sink, and supplies a sink that writes text to a writer.
 * Loggers share an immutable field list, so adding fields builds a new list and leaves existing
 * loggers as they were. Values become text only when the sink writes a line.
 */
#include "fernwire/report/logger.h"

#include "platform/output.h"
#include "platform/wall_time.h"

namespace korvane::fernwire {
namespace {

class writerLogger final : public LogSink {
 public:
  explicit writerLogger(Writer& writer) : writer_(writer) {}

  bool Enabled(LogLevel) const override { return true; }

  void Write(LogLevel level, std::string_view message, const LogFields& fields) override {
    std::vector<std::string> tags;
    for (const LogField& field : fields) {
      // Doubled braces print as single ones, so key id with value 7 gives "{id 7}".
      tags.push_back(fmt::format("{{{} {}}}", field.Key, field.Value()));
    }

    // One reading supplies both the time of day and the fraction; 5,000,000 nanoseconds print as
    // ".005000".
    const Time now = Time::Now();
    const CivilTime clock = now.Civil();
    // Levels count up from Debug in the order of these letters: Warn is 3, less 1 gives index 2,
    // "W". A new level needs a letter at its place.
    const char letter = "DIWEF"[std::to_underlying(level) - std::to_underlying(LogLevel::Debug)];
    (void)writer_.Write(fmt::format("{:02}:{:02}:{:02}.{:06} [{}] {} tags: [{}]\n", clock.hour,
                                    clock.minute, clock.second, now.Nanoseconds() / 1000, letter,
                                    message, fmt::join(tags, " ")));
  }

 private:
  Writer& writer_;
};

}  // namespace

std::string LogField::printList(const std::vector<Printer>& elements) {
  std::vector<std::string> texts;
  texts.reserve(elements.size());
  for (const Printer& print : elements) texts.push_back(print());
  return fmt::format("[{}]", fmt::join(texts, " "));
}

const LogFields& Logger::Fields() const {
  // Never destroyed, so the reference stays good even for lines logged while the process exits.
  static const auto& none = *new LogFields;
  return fields_ ? *fields_ : none;
}

Logger Logger::WithFields(const LogFields& fields) const {
  auto combined = std::make_shared<LogFields>(Fields());
  combined->insert(combined->end(), fields.begin(), fields.end());
  Logger result(sink_);
  result.fields_ = std::move(combined);
  return result;
}

void Logger::Fatal(std::string_view message) const {
  write(LogLevel::Fatal, message);
  Exit(1);
}

void Logger::write(LogLevel level, std::string_view message) const {
  if (Enabled(level)) sink_->Write(level, message, Fields());
}

Logger NewLogger(Writer& writer, const LogFields& fields) {
  return Logger(std::make_shared<writerLogger>(writer)).WithFields(fields);
}

Logger SimpleLogger() { return NewLogger(Stdout()); }

}  // namespace korvane::fernwire
