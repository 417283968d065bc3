#pragma once

#include "fernwire/wire/arguments.h"
#include "fernwire/wire/fragment.h"

namespace korvane::fernwire {

inline constexpr Sentinel errAlreadyWritingArgument{"already writing argument"};
inline constexpr Sentinel errNotWritingArgument{"not writing argument"};

// Where a fragmentingWriter's fragments come from and go to.
class fragmentSender {
 public:
  virtual Result<writableFragment> newFragment(bool initial, const Checksum& checksum) = 0;
  virtual Result<> flushFragment(FramePtr finished, bool last) = 0;
  // After the last fragment, whether or not that could be flushed.
  virtual void doneSending() = 0;
  // The writer has stopped on an error before the message's end.
  virtual void sendingFailed(const Error& error) = 0;

 protected:
  ~fragmentSender() = default;
};

// Cuts one message's arguments into chunks and fragments, copying each byte once. The first error
// is latched. For one thread at a time.
class fragmentingWriter final : public ArgWriter {
 public:
  fragmentingWriter(fragmentSender& sender, Checksum checksum)
      : sender_(sender), checksum_(checksum) {}

  // BeginArgument, giving the stream to write it to.
  Result<fernwire::ArgWriter*> ArgWriter(bool last);
  Result<> BeginArgument(bool last);

  Result<> Write(std::string_view bytes) override;
  Result<> Flush() override;
  Result<> Close() override;

 private:
  enum class fragmentingWriterState {
    writeStart,
    writeInArgument,
    writeInLastArgument,
    writeWaitingForArgument,
    writeComplete,
  };
  using enum fragmentingWriterState;

  struct writableChunk {
    typed::Uint16Ref sizeRef;
    size_t size = 0;
  };

  bool isWritingArgument() const {
    return state_ == writeInArgument || state_ == writeInLastArgument;
  }
  Result<> requireArgument();
  Result<> latch(Result<> outcome);

  Result<> openFragment();
  Result<> sendFragment(bool moreFragments);
  void openChunk() { curChunk_ = {curFragment_.contents.DeferUint16()}; }

  fragmentSender& sender_;
  Checksum checksum_;
  writableFragment curFragment_;
  writableChunk curChunk_;
  fragmentingWriterState state_ = writeStart;
  Result<> status_;
};

}  // namespace korvane::fernwire
