#include "lib/parse.h"

#include <algorithm>

#include "platform/text.h"

namespace korvane {
namespace {

bool isSpecial(char c) { return c == '(' || c == ')' || c == '[' || c == ']'; }

bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

std::string StripSpecial(std::string_view text) {
  std::string kept(text.begin(), std::ranges::find_if(text, isSpecial));
  for (text.remove_prefix(kept.size()); !text.empty();) {
    const std::optional<Rune> rune = DecodeRune(text);
    if (!isSpecial(text[0])) kept += rune ? text.substr(0, rune->size) : "\uFFFD";
    text.remove_prefix(rune ? rune->size : 1);
  }
  return kept;
}

std::string_view trimSpace(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const size_t end = text.find(separator);
    pieces.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return pieces;
    text.remove_prefix(end + 1);
  }
}

}  // namespace korvane
