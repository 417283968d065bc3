#pragma once

#include <string_view>

#include "platform/io.h"

namespace korvane {

// Decodes an agent's answer to "readSys" and prints its time, its count and its summary. When any
// of it cannot be decoded, the summary is left out and the error says which part it was.
Result<> printAnswer(std::string_view answer, Writer& out);

}  // namespace korvane
