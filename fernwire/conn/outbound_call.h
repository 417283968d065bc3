#pragma once

// The calling side of a call. A caller writes and closes the second and third arguments, then reads
// and closes the response's.

#include <string_view>

#include "fernwire/conn/req_res.h"

namespace korvane::fernwire {

// Part of its OutboundCall, and like it for one thread at a time.
class OutboundCallResponse final : public Annotations, private reqResReader {
 public:
  // Waits for the answer. An error frame comes back as its SystemError.
  Result<ArgReader*> Arg2Reader();
  Result<ArgReader*> Arg3Reader() { return arg3Reader(); }

  // These two are known after Arg2Reader.
  bool ApplicationError() const { return callRes_.ResponseCode == responseApplicationError; }
  std::string_view Format() const { return valueOf(callRes_.Headers, ArgSchemeHeader); }

 private:
  friend class OutboundCall;

  OutboundCallResponse(callSide& side, const callReq& request, const RequestState* requestState,
                       Time startedAt);

  message& messageForFragment(bool initial) override;
  void doneReading(const Result<>& outcome) override;
  void readingFailed(const Error&) override { side_.mex->shutdown(); }
  void reportStats(const Result<>& outcome, const Time& now) const;

  const RequestState* const requestState_;  // null outside RunWithRetry
  const Time startedAt_;
  callRes callRes_;
  callResContinue continuation_;
};

// For one thread at a time. Dropping it abandons the call.
class OutboundCall final : private callSide, private reqResWriter {
 public:
  // Made by the connection.
  OutboundCall(callSide side, callReq request, ChecksumType checksumType,
               const RequestState* requestState, Time startedAt);

  Result<ArgWriter*> Arg2Writer() { return arg2Writer(); }
  Result<ArgWriter*> Arg3Writer() { return arg3Writer(); }
  OutboundCallResponse& Response() { return response_; }

 private:
  friend class Connection;

  Result<> writeMethod(std::string_view method);

  const message& messageForFragment(bool initial) override;
  void doneSending() override {}
  void sendingFailed(const Error&) override { mex->shutdown(); }

  const callReq callReq_;
  callReqContinue continuation_;
  OutboundCallResponse response_;
};

using OutboundCallPtr = std::shared_ptr<OutboundCall>;

}  // namespace korvane::fernwire
