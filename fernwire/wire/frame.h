#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fernwire/typed/buffer.h"
#include "fernwire/wire/messages.h"
#include "platform/io.h"

namespace korvane::fernwire {

inline constexpr size_t frameHeaderSize = 16;
inline constexpr size_t maxFrameSize = 65535;
inline constexpr size_t framePayloadCapacity = maxFrameSize - frameHeaderSize;

inline constexpr Sentinel errFrameTooSmall{"frame is smaller than its header"};

struct FrameHeader {
  uint16_t FrameSize() const { return size; }
  uint16_t PayloadSize() const { return static_cast<uint16_t>(size - frameHeaderSize); }
  // Requires payloadSize <= framePayloadCapacity.
  void SetPayloadSize(size_t payloadSize) {
    size = static_cast<uint16_t>(payloadSize + frameHeaderSize);
  }

  Result<> read(typed::ReadBuffer& in);
  Result<> write(typed::WriteBuffer& out) const;

  std::string String() const;
  std::string MarshalJSON() const;

  uint16_t size = 0;
  fernwire::messageType messageType{};
  uint8_t reserved1 = 0;
  uint32_t ID = 0;
};

// The unit in which everything travels: a header and up to 65519 bytes of payload, in one buffer.
// Frames come from a FramePool, still holding whatever their last user left in them.
class Frame {
 public:
  // Not `= default`, which would let the buffer be zeroed and so touch all its pages.
  Frame() {}
  Frame(const Frame&) = delete;

  // Reads exactly one frame. The reader's errors are passed on unchanged.
  Result<> ReadIn(Reader& reader);
  // In a single write.
  Result<> WriteOut(Writer& writer) { return writer.Write(Bytes()); }
  // The whole frame as it goes on the wire.
  std::string_view Bytes();

  // Makes the frame carry `msg` alone. The header stays as it was when the body does not fit.
  Result<> write(const message& msg);
  // Ignores payload that the body does not use.
  Result<> read(message& msg) const;

  std::span<char> Payload() { return std::span(buffer_).subspan(frameHeaderSize); }
  std::string_view SizedPayload() const {
    return {&buffer_[frameHeaderSize], Header.PayloadSize()};
  }

  FrameHeader Header;

 private:
  std::span<char> headerBuffer() { return std::span(buffer_).first(frameHeaderSize); }

  std::array<char, maxFrameSize> buffer_;
};

}  // namespace korvane::fernwire
