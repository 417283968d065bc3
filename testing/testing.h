#pragma once

// What the tests of every layer share.

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <source_location>
#include <stdexcept>
#include <string>
#include <string_view>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/io.h"
#include "platform/result.h"

// Skips the test without root, or fails it where KORVANE_NO_SKIPS is set.
#define REQUIRE_ROOT()                                              \
  if (!::korvane::IsRoot()) {                                       \
    ASSERT_FALSE(::korvane::SkipsForbidden()) << "this needs root"; \
    GTEST_SKIP() << "this needs root";                              \
  }

namespace korvane {

bool IsRoot();
bool SkipsForbidden();

// Long enough for anything that should happen to happen, on a loaded machine under a sanitizer.
inline constexpr Duration Patience = 60s;

inline void PrintTo(const Error& error, std::ostream* out) { *out << error.Text(); }

template <class Kind>
void PrintTo(const Sentinel<Kind>& error, std::ostream* out) {
  *out << error.Text();
}

// The value of a Result; an error ends the test.
template <class T>
T Must(Result<T> result, std::source_location at = std::source_location::current()) {
  if (!result) {
    throw std::runtime_error(fmt::format("{}:{}: {}", at.file_name(), at.line(), result.error()));
  }
  return *std::move(result);
}

// For EXPECT_EQ(ErrorOf(result), ErrTimeout).
template <class T>
Error ErrorOf(const Result<T>& result) {
  static constexpr Sentinel none{"no error"};
  return result ? Error(none) : result.error();
}

// Polls until `condition` holds; false when it never does.
[[nodiscard]] bool Eventually(const std::function<bool()>& condition);

// The bytes that pairs of hex digits stand for. Blanks are skipped, and text in single quotes is
// taken as it is: Hex("00 03 'Usr' ff").
std::string Hex(std::string_view notation);

// The whole file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// The number behind `label` in one of a process's files in /proc.
uint64_t ProcFigure(int pid, std::string_view file, std::string_view label);

// Of a process, given by its id or as "self".
size_t CountSockets(std::string_view process);

// Whether the name of any thread of this process begins so.
bool AnyThreadNamed(std::string_view prefix);

// Keeps what is written to it. Not thread-safe.
struct StringWriter final : Writer {
  Result<> Write(std::string_view bytes) override {
    written += bytes;
    ++writes;
    return {};
  }

  std::string written;
  int writes = 0;
};

// A fresh directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  ~TempDir();

  const std::filesystem::path& Path() const { return path_; }
  // Creates the directories on the way too.
  void Write(const std::filesystem::path& relative, std::string_view content) const;

 private:
  std::filesystem::path path_;
};

// Sets the local zone by a POSIX rule, such as "CET-1", for as long as it lives.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* rule);
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ~ScopedTimeZone();

 private:
  std::optional<std::string> previous_;
};

// No thread can start while it lives.
class ThreadFamine {
 public:
  ThreadFamine();
  ThreadFamine(const ThreadFamine&) = delete;
  ~ThreadFamine();

 private:
  size_t usualStackSize_;
};

}  // namespace korvane
