#pragma once

#include <concepts>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include <fmt/format.h>

namespace korvane {

struct Rune {
  char32_t value;
  size_t size;  // of its encoding, in bytes
};

// The character that `text` begins with; none when that is not valid UTF-8, or `text` is empty.
std::optional<Rune> DecodeRune(std::string_view text);

// `text` with backslash escapes for whatever cannot be printed, so that it is safe on a terminal
// and stays on one line.
std::string Printable(std::string_view text);

// Printable, in double quotes, with quotes and backslashes escaped as well.
std::string Quote(std::string_view text);

// Standard Base64, with padding.
std::string Base64(std::string_view bytes);

template <class T>
concept HasStringMember = requires(const T& value) {
  { value.String() } -> std::convertible_to<std::string_view>;
};

template <class T>
concept NamedEnum = std::is_enum_v<T> && requires(T value) {
  { String(value) } -> std::convertible_to<std::string_view>;
};

}  // namespace korvane

// A type's `String` is also how fmt prints it: a member for classes, a free function for enums.
template <korvane::HasStringMember T>
struct fmt::formatter<T> : fmt::formatter<std::string_view> {
  auto format(const T& value, fmt::format_context& out) const {
    return fmt::formatter<std::string_view>::format(value.String(), out);
  }
};

template <korvane::NamedEnum T>
struct fmt::formatter<T> : fmt::formatter<std::string_view> {
  auto format(T value, fmt::format_context& out) const {
    return fmt::formatter<std::string_view>::format(String(value), out);
  }
};
