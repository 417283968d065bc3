#pragma once

// A fragment is one frame of a call request or response:
//
//   flags:1  head  checksum type:1  checksum:0|4  (chunk length:2  chunk)...
//
// The head is the message's body in its first fragment, and empty in the later ones. This file has
// everything before the chunks; the argument streams have the chunks.

#include <string_view>

#include "fernwire/typed/buffer.h"
#include "fernwire/wire/checksum.h"
#include "fernwire/wire/frame_pool.h"
#include "fernwire/wire/messages.h"

namespace korvane::fernwire {

inline constexpr uint8_t flagMoreFragments = 0x01;
inline constexpr size_t chunkHeaderSize = 2;

inline constexpr Sentinel errUnknownChecksumType{"unknown checksum type"};

struct writableFragment {
  // Fills in the checksum, the flags and the frame's size.
  FramePtr Finish(const Checksum& checksum, bool moreFragments) &&;

  FramePtr frame;
  typed::WriteBuffer contents;  // stands where the next chunk goes
  typed::ByteRef flagsRef;
  typed::BytesRef checksumRef;
};

// Fails with ErrBufferFull when the head does not fit.
Result<writableFragment> beginFragment(FramePtr frame, uint32_t id, const message& head,
                                       const Checksum& checksum);

// The views are into the frame.
struct readableFragment {
  bool HasMore() const { return (flags & flagMoreFragments) != 0; }

  FramePtr frame;
  uint8_t flags = 0;
  ChecksumType checksumType = ChecksumTypeNone;
  std::string_view checksum;
  typed::ReadBuffer contents;  // stands at the next chunk
};

// Decodes the fragment's head into `head`.
Result<readableFragment> parseInboundFragment(FramePtr frame, message& head);

}  // namespace korvane::fernwire
