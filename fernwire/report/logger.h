#pragma once

#include <algorithm>
#include <functional>
#include <iterator>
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

// Not every range is a list: the elements of a file system path are paths again, without end.
template <class T>
concept LoggedAsList = std::ranges::range<T> && !std::same_as<std::ranges::range_value_t<T>, T>;

// A key with a value of any type that fmt can print, or a list of such. The value is copied, and
// formatted only if a line is ever written with it.
class LogField {
 public:
  template <class T>
  LogField(std::string key, const T& value) : Key(std::move(key)), Value(printerOf(value)) {}

  using Printer = std::function<std::string()>;

  std::string Key;
  Printer Value;

 private:
  // A field outlives the call that adds it, so it keeps no view of a text or of a list.
  template <class T>
  static Printer printerOf(const T& value) {
    if constexpr (std::convertible_to<T, std::string_view>) {
      if constexpr (std::is_pointer_v<T>) {
        if (value == nullptr) return printerOf("<nil>");
      }
      return [text = std::string(value)] { return text; };
    } else if constexpr (std::same_as<T, Duration>) {
      return [value] { return FormatDuration(value); };
    } else if constexpr (LoggedAsList<T>) {
      std::vector<Printer> elements;
      std::ranges::transform(value, std::back_inserter(elements),
                             printerOf<std::ranges::range_value_t<T>>);
      return [elements = std::move(elements)] { return printList(elements); };
    } else {
      return [value] { return fmt::format("{}", value); };
    }
  }

  // As "[a b]".
  static std::string printList(const std::vector<Printer>& elements);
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
