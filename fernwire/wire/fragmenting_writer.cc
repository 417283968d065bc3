/*
 * Packs arguments into chunks and sends a fragment when more bytes no longer fit, on Flush, or at
 * the message's end. Arguments are begun, written and closed in turn, and the one begun as last
 * makes Close send the final fragment. checksum_ runs on over all of them, and each fragment
 * carries its value so far.
 */
#include "fernwire/wire/fragmenting_writer.h"

#include <utility>

namespace korvane::fernwire {

Result<ArgWriter*> fragmentingWriter::ArgWriter(bool last) {
  TRY(BeginArgument(last));
  return this;
}

Result<> fragmentingWriter::BeginArgument(bool last) {
  TRY(status_);
  if (state_ == writeComplete) return latch(errComplete);
  if (isWritingArgument()) return latch(errAlreadyWritingArgument);
  if (state_ == writeStart) TRY(latch(openFragment()));

  if (const size_t room = curFragment_.contents.BytesRemaining(); room <= chunkHeaderSize) {
    return latch(
        Errorf("attempting to begin an argument in a fragment with only {} bytes available", room));
  }
  openChunk();
  state_ = last ? writeInLastArgument : writeInArgument;
  return {};
}

Result<> fragmentingWriter::Write(std::string_view bytes) {
  TRY(requireArgument());
  for (;;) {
    const std::string_view piece = bytes.substr(0, curFragment_.contents.BytesRemaining());
    checksum_.Add(piece);
    curFragment_.contents.WriteBytes(piece);
    curChunk_.size += piece.size();
    // The length is rewritten after each piece, so the chunk is complete whenever the fragment is
    // sent.
    curChunk_.sizeRef.Update(static_cast<uint16_t>(curChunk_.size));

    bytes.remove_prefix(piece.size());
    // A fragment filled exactly is not sent yet: if this was the last argument, Close sends it as
    // the final one, with no empty fragment after it.
    if (bytes.empty()) return {};
    TRY(Flush());
  }
}

Result<> fragmentingWriter::Flush() {
  TRY(requireArgument());
  TRY(latch(sendFragment(/*moreFragments=*/true)));
  TRY(latch(openFragment()));
  openChunk();
  return {};
}

Result<> fragmentingWriter::Close() {
  TRY(requireArgument());
  if (state_ == writeInLastArgument) {
    // Set before sending, so that even a failed flush ends in doneSending and never in
    // sendingFailed as well.
    state_ = writeComplete;
    status_ = sendFragment(/*moreFragments=*/false);
    sender_.doneSending();
    return status_;
  }

  // A fragment's first chunk always continues the open argument. So when the next argument cannot
  // begin in this fragment, this one ends with an empty chunk in the next.
  if (curFragment_.contents.BytesRemaining() <= chunkHeaderSize) TRY(Flush());
  state_ = writeWaitingForArgument;
  return {};
}

Result<> fragmentingWriter::requireArgument() {
  TRY(status_);
  return isWritingArgument() ? Result<>() : latch(errNotWritingArgument);
}

Result<> fragmentingWriter::latch(Result<> outcome) {
  if (outcome) return {};
  status_ = std::move(outcome);
  curFragment_ = {};
  if (state_ != writeComplete) sender_.sendingFailed(status_.error());
  return status_;
}

Result<> fragmentingWriter::openFragment() {
  curFragment_ = TRY(sender_.newFragment(state_ == writeStart, checksum_));
  return {};
}

Result<> fragmentingWriter::sendFragment(bool moreFragments) {
  return sender_.flushFragment(std::exchange(curFragment_, {}).Finish(checksum_, moreFragments),
                               !moreFragments);
}

}  // namespace korvane::fernwire
