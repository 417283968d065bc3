/*
 * Decodes UTF-8 and renders text or bytes as printable characters. Printable and Quote share one
 * loop, which takes a character at a time from DecodeRune, copies it if it can be shown, and
 * otherwise writes an escape. Bytes that do not decode are escaped singly, so any input gives
 * output. Base64 stands apart and works on raw bytes in groups of three.
 */
#include "platform/text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <utility>

namespace korvane {
namespace {

// Controls, invisible formatting, separators other than the blank, and private use.
bool isPrintable(char32_t c) {
  // Both ends of a range are included. Surrogates need no entry, since DecodeRune rejects them.
  constexpr std::pair<char32_t, char32_t> hidden[] = {
      {0x00, 0x1f},     {0x7f, 0xa0},     {0xad, 0xad},     {0x61c, 0x61c},   {0x1680, 0x1680},
      {0x180e, 0x180e}, {0x2000, 0x200f}, {0x2028, 0x202f}, {0x205f, 0x206f}, {0x3000, 0x3000},
      {0xe000, 0xf8ff}, {0xfeff, 0xfeff}, {0xfff0, 0xfffb}, {0xfffe, 0xffff}, {0xe0000, 0x10ffff},
  };
  return std::ranges::none_of(hidden,
                              [c](auto range) { return range.first <= c && c <= range.second; });
}

void appendEscape(std::string& out, char32_t c) {
  constexpr std::string_view letters = "abtnvfr";  // for the controls '\a' to '\r'
  const auto code = static_cast<uint32_t>(c);
  if (c >= '\a' && c <= '\r') {
    // The letters follow the order of the codes: '\n' is 0x0a, three after '\a' at 0x07, and
    // selects 'n'.
    out += {'\\', letters[c - '\a']};
  } else if (c < 0x80) {
    out += fmt::format("\\x{:02x}", code);
  } else if (c < 0x10000) {
    out += fmt::format("\\u{:04x}", code);
  } else {
    out += fmt::format("\\U{:08x}", code);
  }
}

std::string escape(std::string_view text, std::string_view alsoEscaped) {
  std::string out;
  while (!text.empty()) {
    const std::optional<Rune> rune = DecodeRune(text);
    if (!rune) {
      out += fmt::format("\\x{:02x}", static_cast<uint8_t>(text[0]));
    } else if (!isPrintable(rune->value)) {
      appendEscape(out, rune->value);
    } else {
      // Comparing the first byte is enough: `alsoEscaped` holds ASCII, and the lead byte of a
      // longer character is never ASCII.
      if (alsoEscaped.contains(text[0])) out += '\\';
      out += text.substr(0, rune->size);
    }
    // After a bad byte decoding resumes at the very next one, so a valid character that follows is
    // not lost.
    text.remove_prefix(rune ? rune->size : 1);
  }
  return out;
}

}  // namespace

std::optional<Rune> DecodeRune(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const auto lead = static_cast<uint8_t>(text[0]);
  if (lead < 0x80) return Rune{lead, 1};

  // The leading one bits of the first byte give the length: 0xe4 is 11100100, hence 3. A stray
  // continuation byte has just one and is refused.
  const size_t size = std::countl_one(lead);
  if (size < 2 || size > 4 || size > text.size()) return std::nullopt;
  // Keeps the payload bits of the lead byte; each further byte adds six. For e4 b8 96 the value
  // goes 0x4, 0x138, 0x4e16.
  char32_t value = lead & (0x7fU >> size);
  for (const char c : text.substr(1, size - 1)) {
    if ((c & 0xc0) != 0x80) return std::nullopt;
    value = value << 6 | (c & 0x3f);
  }

  constexpr std::array<char32_t, 5> lowestOfSize = {0, 0, 0x80, 0x800, 0x10000};
  const bool surrogate = value >= 0xd800 && value <= 0xdfff;
  // Each character has one valid encoding, the shortest: c0 80 decodes to 0, below the 0x80 that
  // two bytes must reach, and is refused.
  if (value < lowestOfSize[size] || value > 0x10ffff || surrogate) return std::nullopt;
  return Rune{value, size};
}

std::string Printable(std::string_view text) { return escape(text, ""); }

std::string Quote(std::string_view text) { return '"' + escape(text, "\"\\") + '"'; }

std::string Base64(std::string_view bytes) {
  constexpr std::string_view digits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t at = 0; at < bytes.size(); at += 3) {
    const std::string_view group = bytes.substr(at, 3);
    uint32_t bits = 0;
    for (size_t i = 0; i < group.size(); ++i) {
      bits |= static_cast<uint8_t>(group[i]) << (16 - 8 * i);
    }
    for (size_t i = 0; i < 4; ++i) {
      // A group of n bytes fills n + 1 digits, and padding makes up the four. "f" is 0x66, so the
      // bits are 0x660000, the digits 25 and 32, and the result "Zg==".
      out += i <= group.size() ? digits[bits >> (18 - 6 * i) & 63] : '=';
    }
  }
  return out;
}

}  // namespace korvane
