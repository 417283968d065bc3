/*
 * Turns a message's fragments back into arguments. Bytes flow from the receiver through
 * curFragment_, whose chunks are all checked on arrival, to curChunk_, from which Read and
 * ReadView take them. Beginning the first argument fetches the first fragment, and closing an
 * argument loads the first chunk of the next. Errors go through fail, which latches them, gives
 * the frame back and tells the receiver if the message was still open.
 */
#include "fernwire/wire/fragmenting_reader.h"

#include <utility>

namespace korvane::fernwire {

Result<ArgReader*> fragmentingReader::ArgReader(bool last) {
  TRY(BeginArgument(last));
  return this;
}

Result<> fragmentingReader::BeginArgument(bool last) {
  TRY(status_);
  if (isReadingArgument()) return fail(errAlreadyReadingArgument);
  if (state_ == readComplete) return fail(errComplete);
  if (state_ == readStart) TRY(receiveFragment());
  state_ = last ? readInLastArgument : readInArgument;
  return {};
}

Result<size_t> fragmentingReader::Read(std::span<char> into) {
  TRY(requireArgument());
  size_t filled = 0;
  while (filled < into.size() && advance() && !curChunk_.empty()) {
    const size_t count = curChunk_.copy(&into[filled], into.size() - filled);
    curChunk_.remove_prefix(count);
    filled += count;
  }
  // A failure is latched, so the bytes before it can come first.
  if (filled > 0 || into.empty()) return filled;
  TRY(status_);
  return ErrEndOfStream;
}

Result<std::string_view> fragmentingReader::ReadView() {
  TRY(requireArgument());
  TRY(advance());
  if (curChunk_.empty()) return ErrEndOfStream;
  // Emptied at once, so that the next call moves on; the bytes stay in the frame until then.
  return std::exchange(curChunk_, {});
}

Result<> fragmentingReader::Close() {
  TRY(requireArgument());
  if (!curChunk_.empty()) return fail(errMoreDataInArgument);
  // A caller that knows the length may have stopped at a fragment's end, and only the next fragment
  // tells whether that was the argument's end too.
  TRY(advance());

  if (state_ == readInLastArgument) {
    if (!curChunk_.empty() || hasMoreChunks()) return fail(errExpectedMoreArguments);
    state_ = readComplete;
    dropFragment();
    receiver_.doneReading({});
    return {};
  }

  if (!curChunk_.empty()) return fail(errMoreDataInArgument);
  if (!hasMoreChunks()) return fail(errNoMoreFragments);
  state_ = readWaitingForArgument;
  nextChunk();
  return {};
}

void fragmentingReader::Abandon(const Error& reason) {
  if (status_) status_ = reason;
  dropFragment();
}

Result<> fragmentingReader::requireArgument() {
  TRY(status_);
  return isReadingArgument() ? Result<>() : fail(errNotReadingArgument);
}

// An error frame is the peer's way to end the message, so it counts as doneReading with the system
// error. After readComplete the receiver has already had its last call, and the error is only
// latched.
Error fragmentingReader::fail(const Error& error) {
  const auto* errorFrame = error.As<errorMessage>();
  Abandon(errorFrame ? errorFrame->AsSystemError() : error);
  if (errorFrame) {
    receiver_.doneReading(status_);
  } else if (state_ != readComplete) {
    receiver_.readingFailed(error);
  }
  return status_.error();
}

// An empty chunk ends the argument if another chunk follows it in the fragment or no fragment is
// to come. Otherwise the argument may go on in the next one, even past several fragments whose
// chunks are empty.
Result<> fragmentingReader::advance() {
  while (curChunk_.empty() && !hasMoreChunks() && curFragment_.HasMore()) TRY(receiveFragment());
  return {};
}

Result<> fragmentingReader::receiveFragment() {
  dropFragment();
  Result<readableFragment> next = receiver_.recvNextFragment(state_ == readStart);
  if (!next) return fail(next.error());
  curFragment_ = std::move(*next);
  if (const Result<> verified = verifyFragment(); !verified) return fail(verified.error());
  nextChunk();
  return {};
}

Result<> fragmentingReader::verifyFragment() {
  if (!checksum_) {
    checksum_.emplace(curFragment_.checksumType);
  } else if (curFragment_.checksumType != checksum_->TypeCode()) {
    return errMismatchedChecksumTypes;
  }

  // Walks a copy, so that curFragment_ still stands at its first chunk for nextChunk, which relies
  // on the lengths checked here.
  for (typed::ReadBuffer chunks = curFragment_.contents; chunks.BytesRemaining() > 0;) {
    const size_t size = chunks.ReadUint16();
    TRY(chunks.Err());
    if (size > chunks.BytesRemaining()) return errChunkExceedsFragmentSize;
    checksum_->Add(chunks.ReadBytes(size));
    receivedBytes_ += size;
  }

  if (curFragment_.checksum != checksum_->Sum()) return errMismatchedChecksums;
  if (!hasMoreChunks()) return errFragmentWithoutChunks;
  // Reaching the limit exactly is allowed: with maxBytes_ at 10, chunks of 6 and 4 pass, and one
  // more byte fails.
  if (maxBytes_ != 0 && receivedBytes_ > maxBytes_) return errRequestTooLarge;
  return {};
}

void fragmentingReader::nextChunk() {
  curChunk_ = curFragment_.contents.ReadBytes(curFragment_.contents.ReadUint16());
}

void fragmentingReader::dropFragment() {
  curChunk_ = {};
  curFragment_ = {};
}

}  // namespace korvane::fernwire
