#pragma once

// Big-endian cursors over bytes that they do not own. Both latch their first error and do nothing
// after it, so a whole message can be written or read with one check of Err() at the end.

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/io.h"
#include "platform/result.h"

namespace korvane::fernwire::typed {

inline constexpr Sentinel ErrEOF{"buffer is too small"};
inline constexpr Sentinel ErrBufferFull{"no more room in buffer"};

// A read that fails consumes nothing and gives zero or the empty text.
class ReadBuffer {
 public:
  ReadBuffer() = default;
  explicit ReadBuffer(std::string_view bytes) : remaining_(bytes) {}
  // Over an array that FillFrom may overwrite.
  static ReadBuffer Refillable(std::span<char> buffer);

  uint8_t ReadSingleByte() { return readInteger<uint8_t>(); }
  uint16_t ReadUint16() { return readInteger<uint16_t>(); }
  uint32_t ReadUint32() { return readInteger<uint32_t>(); }
  uint64_t ReadUint64() { return readInteger<uint64_t>(); }
  Result<uint8_t> ReadByte();
  // Seven bits to a byte, lowest first. One that overflows gives what was decoded before it did.
  uint64_t ReadUvarint();

  // A view, not a copy.
  std::string_view ReadBytes(size_t count);
  std::string ReadString(size_t count) { return std::string(ReadBytes(count)); }
  std::string ReadLen8String() { return ReadString(ReadSingleByte()); }
  std::string ReadLen16String() { return ReadString(ReadUint16()); }

  size_t BytesRemaining() const { return remaining_.size(); }
  Result<> Err() const { return failed_ ? ErrEOF : Result<>(); }

  // Starts afresh over the next `count` bytes of `reader`. Its errors are returned, not latched.
  Result<> FillFrom(Reader& reader, size_t count);
  // Starts afresh, without an error.
  void Wrap(std::string_view bytes) { *this = ReadBuffer(bytes); }

 private:
  template <std::unsigned_integral T>
  T readInteger() {
    uint64_t value = 0;
    for (const char byte : ReadBytes(sizeof(T))) value = value << 8 | static_cast<uint8_t>(byte);
    return static_cast<T>(value);
  }

  std::span<char> buffer_;
  std::string_view remaining_;
  bool failed_ = false;
};

// A slot in a WriteBuffer's array, to be filled in later. Empty, and harmless to update, when there
// was no room for it.
template <std::unsigned_integral T>
class IntegerRef {
 public:
  IntegerRef() = default;
  explicit IntegerRef(std::span<char> slot) : slot_(slot) {}

  void Update(T value) const {
    for (size_t i = 0; i < slot_.size(); ++i) {
      slot_[i] = static_cast<char>(value >> (8 * (sizeof(T) - 1 - i)));
    }
  }

 private:
  std::span<char> slot_;
};

using ByteRef = IntegerRef<uint8_t>;
using Uint16Ref = IntegerRef<uint16_t>;
using Uint32Ref = IntegerRef<uint32_t>;
using Uint64Ref = IntegerRef<uint64_t>;

class BytesRef {
 public:
  BytesRef() = default;
  explicit BytesRef(std::span<char> slot) : slot_(slot) {}

  // Copies as much as fits and leaves the rest of the slot as it is.
  void Update(std::string_view bytes) const { bytes.copy(slot_.data(), slot_.size()); }
  void UpdateString(std::string_view text) const { Update(text); }

 private:
  std::span<char> slot_;
};

// A write that does not fit writes nothing at all.
class WriteBuffer {
 public:
  WriteBuffer() = default;
  explicit WriteBuffer(std::span<char> buffer) : buffer_(buffer), remaining_(buffer) {}

  void WriteSingleByte(uint8_t value) { ByteRef(reserve(1)).Update(value); }
  void WriteUint16(uint16_t value) { Uint16Ref(reserve(2)).Update(value); }
  void WriteUint32(uint32_t value) { Uint32Ref(reserve(4)).Update(value); }
  void WriteUint64(uint64_t value) { Uint64Ref(reserve(8)).Update(value); }
  void WriteUvarint(uint64_t value);

  void WriteBytes(std::string_view bytes) { BytesRef(reserve(bytes.size())).Update(bytes); }
  void WriteString(std::string_view text) { WriteBytes(text); }
  // A length or count that its prefix cannot hold is refused with ErrBufferFull.
  void WriteLen8(size_t length);
  void WriteLen16(size_t length);
  void WriteLen8String(std::string_view text);
  void WriteLen16String(std::string_view text);

  // Slots, zeroed. DeferByte alone takes no notice of a latched error.
  ByteRef DeferByte();
  Uint16Ref DeferUint16() { return Uint16Ref(deferred(2)); }
  Uint32Ref DeferUint32() { return Uint32Ref(deferred(4)); }
  Uint64Ref DeferUint64() { return Uint64Ref(deferred(8)); }
  BytesRef DeferBytes(size_t count) { return BytesRef(deferred(count)); }

  size_t BytesRemaining() const { return remaining_.size(); }
  size_t BytesWritten() const { return buffer_.size() - remaining_.size(); }
  Result<> Err() const { return failed_ ? ErrBufferFull : Result<>(); }

  // Hands what has been written to `writer` in one call, whatever Err() says.
  Result<size_t> FlushTo(Writer& writer) const;
  // Starts afresh, without an error.
  void Reset() { *this = WriteBuffer(buffer_); }
  // Moves on to another array. A latched error stays.
  void Wrap(std::span<char> buffer) { buffer_ = remaining_ = buffer; }

 private:
  std::span<char> reserve(size_t count);
  std::span<char> deferred(size_t count);

  std::span<char> buffer_;
  std::span<char> remaining_;
  bool failed_ = false;
};

inline std::string_view ReadBuffer::ReadBytes(size_t count) {
  failed_ |= count > remaining_.size();
  if (failed_) return {};
  const std::string_view bytes = remaining_.substr(0, count);
  remaining_.remove_prefix(count);
  return bytes;
}

inline std::span<char> WriteBuffer::reserve(size_t count) {
  failed_ |= count > remaining_.size();
  if (failed_) return {};
  return std::exchange(remaining_, remaining_.subspan(count)).first(count);
}

}  // namespace korvane::fernwire::typed
