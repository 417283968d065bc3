#include "fernwire/conn/req_res.h"

#include <array>
#include <utility>

namespace korvane::fernwire {
namespace {

std::string stateName(std::string_view role, int state) {
  constexpr std::array steps = {"PreArg1", "PreArg2", "PreArg3", "Complete"};
  if (state < 0 || state >= std::ssize(steps)) return fmt::format("reqRes{}State({})", role, state);
  return fmt::format("reqRes{}{}", role, steps[state]);
}

}  // namespace

std::string String(reqResWriterState state) {
  return stateName("Writer", std::to_underlying(state));
}

std::string String(reqResReaderState state) {
  return stateName("Reader", std::to_underlying(state));
}

Error errReqResWriterStateMismatch(reqResWriterState state, reqResWriterState expected) {
  return Errorf("attempting write outside of expected state, in {} expected {}", state, expected);
}

Error errReqResReaderStateMismatch(reqResReaderState state, reqResReaderState expected) {
  return Errorf("attempting read outside of expected state, in {} expected {}", state, expected);
}

Error callHalf::failed(const Error& error) {
  // A half logs nothing else, so its logger is made only here.
  side_.conn->Log()
      .WithFields({{logKey_, side_.mex->ID()}})
      .Debugf("{} failed: {} existing err: {}", role_, error, status_);
  if (status_) {
    side_.mex->shutdown();
    status_ = error;
  }
  return status_.error();
}

Result<ArgWriter*> reqResWriter::argWriter(bool last, reqResWriterState inState,
                                           reqResWriterState outState) {
  TRY(status_);
  if (state_ != inState) return failed(errReqResWriterStateMismatch(state_, inState));
  Result<ArgWriter*> writer = contents_.ArgWriter(last);
  if (!writer) return failed(writer.error());
  state_ = outState;
  return writer;
}

Result<writableFragment> reqResWriter::newFragment(bool initial, const Checksum& checksum) {
  if (const auto ended = side_.mex->checkError()) return failed(*ended);
  return beginFragment(side_.conn->newFrame(), side_.mex->ID(), messageForFragment(initial),
                       checksum);
}

Result<> reqResWriter::flushFragment(FramePtr finished, bool last) {
  TRY(status_);
  const messageExchange& mex = *side_.mex;
  if (const auto ended = mex.checkError()) return failed(*ended);
  Quota::Permit permit = last ? std::move(side_.permit) : nullptr;
  if (side_.conn->sendCh_.Push(std::move(finished), mex.UntilError(), std::move(permit))) return {};
  // A failed write closes the queue just before the exchanges hear of it.
  return failed(
      mex.checkError().value_or(NewWrappedSystemError(ErrCodeNetwork, ErrConnectionClosed)));
}

Result<ArgReader*> reqResReader::argReader(bool last, reqResReaderState inState,
                                           reqResReaderState outState) {
  if (state_ != inState) return failed(errReqResReaderStateMismatch(state_, inState));
  Result<ArgReader*> reader = contents_.ArgReader(last);
  if (!reader) return failed(reader.error());
  state_ = outState;
  return reader;
}

Result<readableFragment> reqResReader::recvNextFragment(bool initial) {
  if (initialFragment_) return *std::exchange(initialFragment_, std::nullopt);

  message& head = messageForFragment(initial);
  Result<FramePtr> frame = side_.mex->recvPeerFrameOfType(head.messageType());
  if (!frame) {
    const auto* errorFrame = frame.error().As<errorMessage>();
    if (!errorFrame) return failed(frame.error());
    status_ = errorFrame->AsSystemError();  // doneReading follows, and ends the exchange
    return frame.error();
  }
  Result<readableFragment> fragment = parseInboundFragment(std::move(*frame), head);
  if (!fragment) return failed(fragment.error());
  return fragment;
}

}  // namespace korvane::fernwire
