#include "fernwire/wire/arg_helpers.h"

#include <bit>

#include <nlohmann/json.hpp>

namespace korvane::fernwire {
namespace {

Result<> readToEnd(ArgReader& reader, std::string& into) {
  into.clear();
  for (;;) {
    const Result<std::string_view> piece = reader.ReadView();
    if (!piece && piece.error() == ErrEndOfStream) return {};
    // Left to itself, it would copy an argument of a round size once more for its last few bytes.
    into.reserve(std::bit_ceil(into.size() + TRY(piece).size()));
    into += *piece;
  }
}

// The parser copes with any depth, but copying, comparing or printing its result recurses.
Result<> checkNesting(std::string_view text) {
  constexpr int deepest = 1000;
  int depth = 0;
  bool inString = false;
  for (size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\\') ++at;
    if (c == '"') inString = !inString;
    if (inString) continue;
    if (c == ']' || c == '}') --depth;
    if ((c == '[' || c == '{') && ++depth > deepest) return Error("JSON is nested too deeply");
  }
  return {};
}

Result<> parseJSON(std::string_view text, nlohmann::json& into) {
  TRY(checkNesting(text));
  if (text.contains('\0')) return Error("JSON holds a NUL byte");  // the parser would stop there
  try {
    into = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& failure) {
    const std::string_view reason = failure.what();
    if (reason.ends_with("expected end of input")) return errMoreDataInArgument;
    return Error(std::string(reason));
  }
  return {};
}

}  // namespace

Result<> ArgReadHelper::Read(std::string& into) {
  ArgReader* reader = TRY(reader_);
  TRY(readToEnd(*reader, into));
  return reader->Close();
}

Result<> ArgReadHelper::ReadJSON(nlohmann::json& into) {
  ArgReader* reader = TRY(reader_);
  std::string text;
  TRY(readToEnd(*reader, text));
  if (!text.empty()) TRY(parseJSON(text, into));
  return reader->Close();
}

Result<> ArgWriteHelper::Write(std::string_view bytes) {
  ArgWriter* writer = TRY(writer_);
  TRY(writer->Write(bytes));
  return writer->Close();
}

Result<> ArgWriteHelper::WriteJSON(const nlohmann::ordered_json& value) {
  TRY(writer_);
  return Write(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + '\n');
}

}  // namespace korvane::fernwire
