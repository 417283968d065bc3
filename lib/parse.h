#pragma once

// Small routines for the text in kernel files. Every view that they return is into their argument.

#include <string>
#include <string_view>
#include <vector>

namespace korvane {

// Drops parentheses and square brackets. After the first one dropped, each byte that is not valid
// UTF-8 becomes U+FFFD.
std::string StripSpecial(std::string_view text);

std::string_view trimSpace(std::string_view text);

// Empty pieces included, so there is always at least one.
std::vector<std::string_view> split(std::string_view text, char separator);

}  // namespace korvane
