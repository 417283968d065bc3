/*
 * Moves frames between a buffer and a stream, and messages in and out of a frame's payload. The
 * header lives in Header while the frame is in use: ReadIn decodes it from the buffer's first 16
 * bytes, and Bytes encodes it there again for sending.
 */
#include "fernwire/wire/frame.h"

#include <utility>

namespace korvane::fernwire {

Result<> FrameHeader::read(typed::ReadBuffer& in) {
  size = in.ReadUint16();
  messageType = fernwire::messageType{in.ReadSingleByte()};
  reserved1 = in.ReadSingleByte();
  ID = in.ReadUint32();
  in.ReadUint64();  // reserved
  return in.Err();
}

Result<> FrameHeader::write(typed::WriteBuffer& out) const {
  out.WriteUint16(size);
  out.WriteSingleByte(std::to_underlying(messageType));
  out.WriteSingleByte(reserved1);
  out.WriteUint32(ID);
  out.WriteUint64(0);  // reserved
  return out.Err();
}

std::string FrameHeader::String() const { return fmt::format("{}[{}]", messageType, ID); }

std::string FrameHeader::MarshalJSON() const {
  return fmt::format(R"({{"id":{},"msgType":{},"size":{}}})", ID, std::to_underlying(messageType),
                     size);
}

Result<> Frame::ReadIn(Reader& reader) {
  auto header = typed::ReadBuffer::Refillable(headerBuffer());
  TRY(header.FillFrom(reader, frameHeaderSize));
  TRY(Header.read(header));
  // A size of 10 would make PayloadSize wrap round to 65'530, past the buffer's end. No upper
  // check is needed, as the largest size, 65'535, is exactly the buffer's.
  if (Header.size < frameHeaderSize) return errFrameTooSmall;
  return ReadFull(reader, Payload().first(Header.PayloadSize()));
}

std::string_view Frame::Bytes() {
  typed::WriteBuffer header(headerBuffer());
  (void)Header.write(header);  // it fits exactly
  return {buffer_.data(), Header.size};
}

Result<> Frame::write(const message& msg) {
  typed::WriteBuffer body(Payload());
  TRY(msg.write(body));
  // Set only once the body has fitted; SetPayloadSize must follow, since this leaves the size at
  // 0.
  Header = {.messageType = msg.messageType(), .ID = msg.ID()};
  Header.SetPayloadSize(body.BytesWritten());
  return {};
}

Result<> Frame::read(message& msg) const {
  msg.id = Header.ID;
  typed::ReadBuffer body(SizedPayload());
  return msg.read(body);
}

}  // namespace korvane::fernwire
