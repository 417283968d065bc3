#pragma once

#include <cstddef>
#include <optional>

#include "fernwire/wire/arguments.h"
#include "fernwire/wire/fragment.h"

namespace korvane::fernwire {

inline constexpr Sentinel errMismatchedChecksumTypes{
    "peer returned different checksum types between fragments"};
inline constexpr Sentinel errMismatchedChecksums{"different checksums between peer and local"};
inline constexpr Sentinel errChunkExceedsFragmentSize{
    "peer chunk size exceeds remaining data in fragment"};
inline constexpr Sentinel errFragmentWithoutChunks{"peer sent a fragment without any chunk"};
inline constexpr Sentinel errAlreadyReadingArgument{"already reading argument"};
inline constexpr Sentinel errNotReadingArgument{"not reading argument"};
inline constexpr Sentinel errExpectedMoreArguments{"more arguments in message"};
inline constexpr Sentinel errNoMoreFragments{"no more fragments"};
inline constexpr Sentinel<SystemError> errRequestTooLarge{ErrCodeBadRequest, "request too large"};

// Where a fragmentingReader's fragments come from.
class fragmentReceiver {
 public:
  // An error frame is reported as an error of the kind errorMessage.
  virtual Result<readableFragment> recvNextFragment(bool initial) = 0;
  // The message has ended: with its last argument, or with an error frame.
  virtual void doneReading(const Result<>& outcome) = 0;
  // The reader has stopped on any other error before the message's end.
  virtual void readingFailed(const Error& error) = 0;

 protected:
  ~fragmentReceiver() = default;
};

// Puts one message's arguments back together. It holds one frame at a time, and hands out no byte
// before its fragment's checksum has matched. The first error is latched. For one thread at a time.
class fragmentingReader final : public ArgReader {
 public:
  // Arguments of more than `maxBytes` in all fail with errRequestTooLarge. Zero is no limit.
  explicit fragmentingReader(fragmentReceiver& receiver, size_t maxBytes = 0)
      : receiver_(receiver), maxBytes_(maxBytes) {}

  // BeginArgument, giving the stream to read it from.
  Result<fernwire::ArgReader*> ArgReader(bool last);
  Result<> BeginArgument(bool last);

  Result<size_t> Read(std::span<char> into) override;
  Result<std::string_view> ReadView() override;
  Result<> Close() override;

  // Gives the current frame back. Later operations fail with `reason`, unless one has failed
  // before.
  void Abandon(const Error& reason);

 private:
  enum class fragmentingReadState {
    readStart,
    readInArgument,
    readInLastArgument,
    readWaitingForArgument,
    readComplete,
  };
  using enum fragmentingReadState;

  bool isReadingArgument() const {
    return state_ == readInArgument || state_ == readInLastArgument;
  }
  bool hasMoreChunks() const { return curFragment_.contents.BytesRemaining() > 0; }
  Result<> requireArgument();
  Error fail(const Error& error);

  // Receives fragments until the current chunk has bytes or the argument has ended.
  Result<> advance();
  Result<> receiveFragment();
  Result<> verifyFragment();
  void nextChunk();
  void dropFragment();

  fragmentReceiver& receiver_;
  const size_t maxBytes_;
  size_t receivedBytes_ = 0;
  std::optional<Checksum> checksum_;  // of the type that the first fragment declares
  readableFragment curFragment_;
  std::string_view curChunk_;  // its unread rest
  fragmentingReadState state_ = readStart;
  Result<> status_;
};

}  // namespace korvane::fernwire
