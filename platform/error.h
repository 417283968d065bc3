#pragma once

#include <concepts>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace korvane {

// What an Error points to. Derive from it to give a failure more than a text; callers get at the
// extra through Error::As.
class ErrorKind {
 public:
  virtual std::string Text() const = 0;

 protected:
  // Trivial, so that errors can be compile-time constants.
  ~ErrorKind() = default;
};

// An error with a fixed text and nothing else.
class FixedText : public ErrorKind {
 public:
  constexpr explicit FixedText(std::string_view text) : text_(text) {}
  std::string Text() const override { return std::string(text_); }

 private:
  std::string_view text_;
};

// An error that callers compare against. Being a constant, it needs no start-up and no clean-up:
//
//   inline constexpr Sentinel ErrNoPeers{"no peers available"};
template <std::derived_from<ErrorKind> Kind = FixedText>
class Sentinel final : public Kind {
 public:
  using Kind::Kind;
};
Sentinel(const char*) -> Sentinel<FixedText>;

// A failure. Immutable, cheap to copy and safe to share between threads. Two errors are equal when
// they are the same error, not when their texts agree.
class Error {
 public:
  explicit Error(std::string text);

  template <class Kind>
  Error(const Sentinel<Kind>& sentinel) : kind_(std::shared_ptr<void>(), &sentinel) {}
  template <class Kind>
  Error(const Sentinel<Kind>&&) = delete;

  template <std::derived_from<ErrorKind> Kind, class... Args>
  static Error Make(Args&&... args) {
    return Error(std::make_shared<const Kind>(std::forward<Args>(args)...));
  }

  std::string Text() const { return kind_->Text(); }

  // Null when this error is of another kind. Valid as long as any copy of this error lives.
  template <std::derived_from<ErrorKind> Kind>
  const Kind* As() const {
    return dynamic_cast<const Kind*>(kind_.get());
  }

  friend bool operator==(const Error&, const Error&) = default;

 private:
  explicit Error(std::shared_ptr<const ErrorKind> kind) : kind_(std::move(kind)) {}

  std::shared_ptr<const ErrorKind> kind_;
};

template <class... Args>
Error Errorf(fmt::format_string<Args...> format, Args&&... args) {
  return Error(fmt::format(format, std::forward<Args>(args)...));
}

// A failed system call. Reads "<operation>: <the system's text>".
class OsError final : public ErrorKind {
 public:
  OsError(std::string operation, int number) : operation_(std::move(operation)), number_(number) {}

  std::string Text() const override;
  int Number() const { return number_; }

 private:
  std::string operation_;
  int number_;
};

// The OsError for the current errno.
Error LastOsError(std::string_view operation);

}  // namespace korvane

template <>
struct fmt::formatter<korvane::Error> : fmt::formatter<std::string_view> {
  auto format(const korvane::Error& error, fmt::format_context& out) const {
    return fmt::formatter<std::string_view>::format(error.Text(), out);
  }
};
