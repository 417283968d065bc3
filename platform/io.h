#pragma once

// Byte streams. Throughout the project, bytes are held in std::string and viewed as string_view.

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/result.h"

namespace korvane {

inline constexpr Sentinel ErrEndOfStream{"EOF"};
inline constexpr Sentinel ErrUnexpectedEnd{"unexpected EOF"};

class Reader {
 public:
  virtual ~Reader() = default;

  // Reads at least one byte, unless `into` is empty, and says how many. After the last byte it
  // fails with ErrEndOfStream.
  virtual Result<size_t> Read(std::span<char> into) = 0;
};

class Writer {
 public:
  virtual ~Writer() = default;

  // Writes all of `bytes`, or fails.
  virtual Result<> Write(std::string_view bytes) = 0;
};

// Fills `into`. A stream that ends gives ErrEndOfStream when nothing came, else ErrUnexpectedEnd.
Result<> ReadFull(Reader& reader, std::span<char> into);

// Reads from memory that it does not own.
class StringReader final : public Reader {
 public:
  explicit StringReader(std::string_view bytes) : rest_(bytes) {}

  Result<size_t> Read(std::span<char> into) override;

 private:
  std::string_view rest_;
};

}  // namespace korvane
