/*
 * Builds varints, length prefixes and deferred slots on ReadBytes and reserve, and moves bytes to
 * and from streams. Those two check the room and latch errors, so failed_ is touched here only for
 * special cases. FlushTo does not look at it, so callers check Err() themselves.
 */
#include "fernwire/typed/buffer.h"

#include <algorithm>

namespace korvane::fernwire::typed {

ReadBuffer ReadBuffer::Refillable(std::span<char> buffer) {
  ReadBuffer result({buffer.data(), buffer.size()});
  result.buffer_ = buffer;
  return result;
}

Result<uint8_t> ReadBuffer::ReadByte() {
  const uint8_t byte = ReadSingleByte();
  TRY(Err());
  return byte;
}

uint64_t ReadBuffer::ReadUvarint() {
  uint64_t value = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    const uint64_t byte = ReadSingleByte();
    // Nine bytes carry 63 bits, so the tenth can add only one more.
    if (shift == 63 && byte > 1) break;
    value |= (byte & 0x7f) << shift;
    if (byte < 0x80) break;
  }
  return value;
}

Result<> ReadBuffer::FillFrom(Reader& reader, size_t count) {
  // Refused before anything changes: an earlier error and the unread bytes stay.
  if (count > buffer_.size()) return ErrEOF;
  failed_ = false;
  remaining_ = {buffer_.data(), count};
  return ReadFull(reader, buffer_.first(count));
}

void WriteBuffer::WriteUvarint(uint64_t value) {
  std::string bytes;
  // The cast keeps the low eight bits: 300 gives ac, then 02.
  for (; value >= 0x80; value >>= 7) bytes += static_cast<char>(value | 0x80);
  WriteBytes(bytes += static_cast<char>(value));
}

void WriteBuffer::WriteLen8(size_t length) {
  // Latched before the write, so that 256 is not written as 0.
  failed_ |= !std::in_range<uint8_t>(length);
  WriteSingleByte(static_cast<uint8_t>(length));
}

void WriteBuffer::WriteLen16(size_t length) {
  failed_ |= !std::in_range<uint16_t>(length);
  WriteUint16(static_cast<uint16_t>(length));
}

void WriteBuffer::WriteLen8String(std::string_view text) {
  WriteLen8(text.size());
  WriteString(text);
}

void WriteBuffer::WriteLen16String(std::string_view text) {
  WriteLen16(text.size());
  WriteString(text);
}

ByteRef WriteBuffer::DeferByte() {
  // Sets the latch aside so that the slot is reserved if a byte is left, then restores it.
  const bool failedBefore = std::exchange(failed_, false);
  const ByteRef slot(deferred(1));
  failed_ |= failedBefore;
  return slot;
}

Result<size_t> WriteBuffer::FlushTo(Writer& writer) const {
  TRY(writer.Write({buffer_.data(), BytesWritten()}));
  return BytesWritten();
}

std::span<char> WriteBuffer::deferred(size_t count) {
  const std::span<char> slot = reserve(count);
  std::ranges::fill(slot, '\0');
  return slot;
}

}  // namespace korvane::fernwire::typed
