#pragma once

// The process's standard output and standard error. Nothing is buffered, and each line is written
// whole and at once, from whichever thread and into whatever kind of file.

#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "platform/io.h"

namespace korvane {

Writer& Stdout();
Writer& Stderr();

// Makes the calling thread the one that ends the process: from now on Exit blocks on any other.
void ClaimExit();

// Ends the process. Other threads are still running, so no static destructor may; only what was
// given to std::at_quick_exit runs.
[[noreturn]] void Exit(int status);

// For a broken invariant: the message, a stack dump, and the end of the process.
[[noreturn]] void Panic(std::string_view message);

namespace detail {
void printLine(Writer& out, fmt::string_view format, fmt::format_args args);
void log(fmt::string_view format, fmt::format_args args);
}  // namespace detail

// One line on standard output. A line that cannot be written is lost.
template <class... Args>
void PrintLine(fmt::format_string<Args...> format, Args&&... args) {
  detail::printLine(Stdout(), format, fmt::make_format_args(args...));
}

// One line on standard error.
template <class... Args>
void PrintErrorLine(fmt::format_string<Args...> format, Args&&... args) {
  detail::printLine(Stderr(), format, fmt::make_format_args(args...));
}

// One line on standard error, behind the date and the time.
template <class... Args>
void Log(fmt::format_string<Args...> format, Args&&... args) {
  detail::log(format, fmt::make_format_args(args...));
}

// Log, then the end of the process with status 1.
template <class... Args>
[[noreturn]] void Fatal(fmt::format_string<Args...> format, Args&&... args) {
  Log(format, std::forward<Args>(args)...);
  Exit(1);
}

// The value; an error is Fatal, behind `prefix`.
template <class T>
T OrFatal(Result<T> result, std::string_view prefix = "") {
  if (!result) Fatal("{}{}", prefix, result.error());
  return *std::move(result);
}

}  // namespace korvane
