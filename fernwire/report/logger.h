#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "platform/clock.h"
#include "platform/error.h"
#include "platform/io.h"

namespace korvane::fernwire {

enum class LogLevel { Debug = 1, Info = 2, Warn, Error, Fatal };

// A key with a value of any type that fmt can print. The value is copied, and formatted only if a
// line is ever written with it.
struct LogField {
  template <class T>
  LogField(std::string key, T value)
      : Key(std::move(key)),
        Value([value = std::move(value)] { return fmt::format("{}", value); }) {}
  LogField(std::string key, Duration value)
      : Key(std::move(key)), Value([value] { return FormatDuration(value); }) {}
  // A field outlives the call that adds it, so it must own its text.
  LogField(std::string key, std::string_view value)
      : LogField(std::move(key), std::string(value)) {}

  std::string Key;
  std::function<std::string()> Value;
};

using LogFields = std::vector<LogField>;

inline LogField ErrField(const Error& error) { return {"error", error}; }

// Where log lines end up. Called from many threads at once.
class LogSink {
 public:
  virtual ~LogSink() = default;

  virtual bool Enabled(LogLevel level) const = 0;
  // Only for enabled levels.
  virtual void Write(LogLevel level, std::string_view message, const LogFields& fields) = 0;
};

// A sink and the fields that go with every line. Immutable, cheap to copy and thread-safe. Nothing
// is formatted for a level that is not enabled; the default logger has none that is.
class Logger {
 public:
  Logger() = default;
  explicit Logger(std::shared_ptr<LogSink> sink) : sink_(std::move(sink)) {}

  bool Enabled(LogLevel level) const { return sink_ && sink_->Enabled(level); }

  const LogFields& Fields() const;
  // A logger with these fields after this one's.
  [[nodiscard]] Logger WithFields(const LogFields& fields) const;

  // These print their message as it is.
  void Debug(std::string_view message) const { write(LogLevel::Debug, message); }
  void Info(std::string_view message) const { write(LogLevel::Info, message); }
  void Warn(std::string_view message) const { write(LogLevel::Warn, message); }
  void Error(std::string_view message) const { write(LogLevel::Error, message); }
  // Ends the process with status 1, also when nothing is written.
  [[noreturn]] void Fatal(std::string_view message) const;

  template <class... Args>
  void Debugf(fmt::format_string<Args...> format, Args&&... args) const {
    if (Enabled(LogLevel::Debug)) Debug(fmt::format(format, std::forward<Args>(args)...));
  }

  template <class... Args>
  void Infof(fmt::format_string<Args...> format, Args&&... args) const {
    if (Enabled(LogLevel::Info)) Info(fmt::format(format, std::forward<Args>(args)...));
  }

 private:
  void write(LogLevel level, std::string_view message) const;

  std::shared_ptr<LogSink> sink_;
  std::shared_ptr<const LogFields> fields_;
};

inline Logger NullLogger() { return {}; }

// Writes every level, each line in one write. `writer` must be thread-safe and outlive every copy
// of the logger; a line that it refuses is lost.
Logger NewLogger(Writer& writer, const LogFields& fields = {});

// To standard output.
Logger SimpleLogger();

}  // namespace korvane::fernwire
