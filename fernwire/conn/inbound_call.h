#pragma once

// The serving side of a call. A handler reads and closes the second and third arguments, then
// either writes and closes the response's, or sends a system error.

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "fernwire/call/call_context.h"
#include "fernwire/conn/req_res.h"
#include "platform/timer.h"

namespace korvane::fernwire {

class InboundCall;

// Part of its InboundCall, and like it for one thread at a time.
class InboundCallResponse final : public Annotations, private reqResWriter {
 public:
  // Only before Arg2Writer.
  Result<> SetApplicationError();
  Result<ArgWriter*> Arg2Writer();
  Result<ArgWriter*> Arg3Writer() { return arg3Writer(); }

  // Ends the call with an error frame. An error that is no SystemError goes as ErrCodeUnexpected.
  // Fails with ErrTimeout when the call has timed out and the caller has used its id again.
  Result<> SendSystemError(const Error& error);

 private:
  friend class InboundCall;

  InboundCallResponse(InboundCall& call, callSide& side, const callReq& request,
                      ChecksumType checksumType, Time calledAt);

  const message& messageForFragment(bool initial) override;
  Result<> flushFragment(FramePtr finished, bool last) override;
  void doneSending() override;
  // As after a failure in reading, the handler may still send an error frame.
  void sendingFailed(const Error&) override { side_.mex->notify(errMexShutdown); }

  InboundCall& call_;
  const Time calledAt_;
  callRes head_;
  callResContinue continuation_;
  bool systemError_ = false;
  bool finished_ = false;
};

// For one thread at a time. However the call ends, its context is cancelled.
class InboundCall final : public IncomingCall,
                          public std::enable_shared_from_this<InboundCall>,
                          private callSide,
                          private reqResReader {
 public:
  // Made by the connection.
  InboundCall(ConnectionPtr connection, callReq request, readableFragment first, Time calledAt,
              Quota::Permit slot);

  std::string_view ServiceName() const { return request_.Service; }
  std::string_view Method() const { return method_; }
  const std::string& MethodString() const { return method_; }

  // From the transport headers; empty when absent.
  std::string_view Format() const { return valueOf(request_.Headers, ArgSchemeHeader); }
  std::string_view CallerName() const override {
    return valueOf(request_.Headers, CallerNameHeader);
  }
  std::string_view ShardKey() const override { return valueOf(request_.Headers, ShardKeyHeader); }
  std::string_view RoutingDelegate() const override {
    return valueOf(request_.Headers, RoutingDelegateHeader);
  }

  PeerInfo RemotePeer() const override { return conn->RemotePeerInfo(); }
  // The connection's.
  const Logger& Log() const { return conn->Log(); }

  Result<ArgReader*> Arg2Reader() { return arg2Reader(); }
  Result<ArgReader*> Arg3Reader() { return arg3Reader(); }

  // When reading the request has failed, every operation on the response fails with that error.
  InboundCallResponse& Response();

 private:
  friend class Connection;
  friend class InboundCallResponse;

  // Gives the call its context and its exchange.
  Result<> open(messageExchangeSet& inbound);
  // The body of the call's task.
  void dispatchInbound();
  Result<> readMethod();
  Result<> watchDeadline();

  message& messageForFragment(bool) override { return continuation_; }
  void doneReading(const Result<>&) override {}
  void readingFailed(const Error& error) override;

  const callReq request_;
  callReqContinue continuation_;
  std::string method_;
  InboundCallResponse response_;
  std::optional<Timer> deadlineWatcher_;
  std::optional<std::stop_callback<std::function<void()>>> interruptionLog_;
};

}  // namespace korvane::fernwire
