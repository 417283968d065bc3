#pragma once

// A request and a response each carry three arguments, in order. These are the two ends of such a
// half of a call: they keep the order, and connect the argument streams to the call's exchange.

#include <optional>
#include <string>

#include "fernwire/conn/connection.h"
#include "fernwire/wire/fragmenting_reader.h"
#include "fernwire/wire/fragmenting_writer.h"

namespace korvane::fernwire {

// Frames that may wait for a call before the connection's reader has to.
inline constexpr size_t callBufferSize = 2;

// What both halves of one side of a call share. Dropping it ends the call.
struct callSide {
  void count(std::string_view name) const {
    conn->Common().statsReporter->IncCounter(name, commonStatsTags, 1);
  }
  void time(std::string_view name, Duration duration) const {
    conn->Common().statsReporter->RecordTimer(name, commonStatsTags, duration);
  }

  ConnectionPtr conn;
  exchangeOwner mex;
  Tags commonStatsTags;
  Quota::Permit permit;  // of an inbound call, until its answer is on its way
};

// For one thread at a time.
class callHalf {
 protected:
  // `logKey` names the field that marks this half's log lines.
  callHalf(callSide& side, const char* role, const char* logKey)
      : side_(side), role_(role), logKey_(logKey) {}

  // The first failure is recorded and shuts the exchange down. Gives the recorded one.
  Error failed(const Error& error);

  callSide& side_;
  Result<> status_;

 private:
  const char* role_;
  const char* logKey_;
};

enum class reqResWriterState {
  reqResWriterPreArg1,
  reqResWriterPreArg2,
  reqResWriterPreArg3,
  reqResWriterComplete
};
enum class reqResReaderState {
  reqResReaderPreArg1,
  reqResReaderPreArg2,
  reqResReaderPreArg3,
  reqResReaderComplete
};
using enum reqResWriterState;
using enum reqResReaderState;

std::string String(reqResWriterState state);
std::string String(reqResReaderState state);

Error errReqResWriterStateMismatch(reqResWriterState state, reqResWriterState expected);
Error errReqResReaderStateMismatch(reqResReaderState state, reqResReaderState expected);

// The sending half.
class reqResWriter : protected callHalf, private fragmentSender {
 protected:
  reqResWriter(callSide& side, ChecksumType checksumType, const char* logKey)
      : callHalf(side, "writer", logKey), contents_(*this, Checksum(checksumType)) {}
  ~reqResWriter() = default;

  Result<ArgWriter*> arg1Writer() {
    return argWriter(false, reqResWriterPreArg1, reqResWriterPreArg2);
  }
  Result<ArgWriter*> arg2Writer() {
    return argWriter(false, reqResWriterPreArg2, reqResWriterPreArg3);
  }
  Result<ArgWriter*> arg3Writer() {
    return argWriter(true, reqResWriterPreArg3, reqResWriterComplete);
  }

  // The head of a fragment.
  virtual const message& messageForFragment(bool initial) = 0;
  Result<> flushFragment(FramePtr finished, bool last) override;

  reqResWriterState state_ = reqResWriterPreArg1;

 private:
  Result<ArgWriter*> argWriter(bool last, reqResWriterState inState, reqResWriterState outState);

  Result<writableFragment> newFragment(bool initial, const Checksum& checksum) override;

  fragmentingWriter contents_;
};

// The receiving half.
class reqResReader : protected callHalf, private fragmentReceiver {
 protected:
  // `initialFragment` is for a call whose first frame has been parsed already.
  reqResReader(callSide& side, const char* logKey,
               std::optional<readableFragment> initialFragment = {}, size_t maxBytes = 0)
      : callHalf(side, "reader", logKey),
        initialFragment_(std::move(initialFragment)),
        contents_(*this, maxBytes) {}
  ~reqResReader() = default;

  Result<ArgReader*> arg1Reader() {
    return argReader(false, reqResReaderPreArg1, reqResReaderPreArg2);
  }
  Result<ArgReader*> arg2Reader() {
    return argReader(false, reqResReaderPreArg2, reqResReaderPreArg3);
  }
  Result<ArgReader*> arg3Reader() {
    return argReader(true, reqResReaderPreArg3, reqResReaderComplete);
  }

  // Until reading begins, and only where an initial fragment was given.
  ChecksumType initialChecksumType() const { return initialFragment_->checksumType; }
  // Nothing more can be read afterwards.
  void releasePreviousFragment() { contents_.Abandon(errMexShutdown); }

  // Where the head of a fragment is decoded to.
  virtual message& messageForFragment(bool initial) = 0;

 private:
  Result<ArgReader*> argReader(bool last, reqResReaderState inState, reqResReaderState outState);

  Result<readableFragment> recvNextFragment(bool initial) override;

  reqResReaderState state_ = reqResReaderPreArg1;
  std::optional<readableFragment> initialFragment_;
  fragmentingReader contents_;
};

}  // namespace korvane::fernwire
