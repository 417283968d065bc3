/*
 * Writes and reads what stands before a fragment's chunks. beginFragment lays it out with gaps for
 * the flags and the checksum, the caller adds chunks, and Finish fills the gaps;
 * parseInboundFragment goes the other way and leaves the chunks unread.
 */
#include "fernwire/wire/fragment.h"

#include <utility>

namespace korvane::fernwire {

Result<writableFragment> beginFragment(FramePtr frame, uint32_t id, const message& head,
                                       const Checksum& checksum) {
  frame->Header = {.messageType = head.messageType(), .ID = id};
  typed::WriteBuffer out(frame->Payload());
  const typed::ByteRef flagsRef = out.DeferByte();
  TRY(head.write(out));
  out.WriteSingleByte(std::to_underlying(checksum.TypeCode()));
  const typed::BytesRef checksumRef = out.DeferBytes(checksum.Size());
  TRY(out.Err());
  return writableFragment{std::move(frame), out, flagsRef, checksumRef};
}

FramePtr writableFragment::Finish(const Checksum& checksum, bool moreFragments) && {
  checksumRef.Update(checksum.Sum());
  flagsRef.Update(moreFragments ? flagMoreFragments : 0);
  // The size is known only now; beginFragment has left it at 0.
  frame->Header.SetPayloadSize(contents.BytesWritten());
  return std::move(frame);
}

Result<readableFragment> parseInboundFragment(FramePtr frame, message& head) {
  typed::ReadBuffer in(frame->SizedPayload());
  const uint8_t flags = in.ReadSingleByte();
  head.id = frame->Header.ID;
  TRY(head.read(in));
  const ChecksumType checksumType{in.ReadSingleByte()};
  // ChecksumSize is 0 for an unknown type, so without this check the checksum would be taken for
  // chunks.
  if (!IsKnown(checksumType)) return errUnknownChecksumType;
  const std::string_view checksum = in.ReadBytes(ChecksumSize(checksumType));
  TRY(in.Err());
  return readableFragment{std::move(frame), flags, checksumType, checksum, in};
}

}  // namespace korvane::fernwire
