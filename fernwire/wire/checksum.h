#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvane::fernwire {

enum class ChecksumType : uint8_t {
  ChecksumTypeNone = 0,
  ChecksumTypeCrc32 = 1,
  ChecksumTypeUnsupported = 2,  // never sent, and never matches when received
  ChecksumTypeCrc32C = 3,
};
using enum ChecksumType;

constexpr bool IsKnown(ChecksumType type) { return type <= ChecksumTypeCrc32C; }

// The bytes that a fragment of this type carries.
constexpr size_t ChecksumSize(ChecksumType type) {
  return type != ChecksumTypeNone && IsKnown(type) ? 4 : 0;
}

// The running checksum of one message's arguments. Its whole state is a few bytes, so it is a plain
// value: there is nothing to allocate and nothing to give back.
class Checksum {
 public:
  // Any type that cannot be computed gives the null checksum, whose type is ChecksumTypeNone.
  explicit Checksum(ChecksumType type);

  ChecksumType TypeCode() const { return type_; }
  size_t Size() const { return ChecksumSize(type_); }

  // Gives the new Sum. Requires fewer than 2^31 bytes at a time.
  std::string_view Add(std::string_view bytes);
  // Big-endian. The view follows later changes.
  std::string_view Sum() const { return {sum_.data(), Size()}; }
  void Reset() { *this = Checksum(type_); }

 private:
  ChecksumType type_;
  uint32_t crc_ = 0;
  std::array<char, 4> sum_{};
};

}  // namespace korvane::fernwire
