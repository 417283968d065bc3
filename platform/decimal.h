#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>

namespace korvane {

// The whole of `text` as a decimal number within T's range.
template <class T>
std::optional<T> parseDecimal(std::string_view text) {
  T value{};
  const auto [end, failure] = std::from_chars(text.begin(), text.end(), value);
  return failure == std::errc() && end == text.end() ? std::optional(value) : std::nullopt;
}

// Digits only.
inline std::optional<uint64_t> ReadUInt(std::string_view text) {
  return parseDecimal<uint64_t>(text);
}

// Digits after an optional sign.
inline std::optional<int64_t> ReadInt(std::string_view text) {
  if (text.starts_with('+') && !text.starts_with("+-")) text.remove_prefix(1);
  return parseDecimal<int64_t>(text);
}

}  // namespace korvane
