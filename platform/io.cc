/*
 * Fills a buffer from a stream through as many short reads as it takes, and serves bytes in memory
 * as such a stream.
 */
#include "platform/io.h"

namespace korvane {

Result<> ReadFull(Reader& reader, std::span<char> into) {
  for (size_t filled = 0; filled < into.size();) {
    const Result<size_t> count = reader.Read(into.subspan(filled));
    // An end after 3 of 8 bytes is ErrUnexpectedEnd; with nothing filled, TRY passes
    // ErrEndOfStream on unchanged.
    if (!count && count.error() == ErrEndOfStream && filled > 0) return ErrUnexpectedEnd;
    filled += TRY(count);
  }
  return {};
}

Result<size_t> StringReader::Read(std::span<char> into) {
  if (rest_.empty() && !into.empty()) return ErrEndOfStream;
  const size_t count = rest_.copy(into.data(), into.size());
  rest_.remove_prefix(count);
  return count;
}

}  // namespace korvane
