#include "fernwire/conn/inbound_call.h"

#include <utility>

#include "fernwire/call/context_builder.h"
#include "fernwire/conn/handler.h"
#include "fernwire/wire/arg_helpers.h"
#include "platform/task.h"

namespace korvane::fernwire {
namespace {

constexpr Sentinel<SystemError> errNotReady{ErrCodeDeclined, "connection not ready"};

}  // namespace

// On the connection's reader, so it never waits.
void Connection::handleCallReq(FramePtr frame) {
  const Time now = Common().timeNow();
  const FrameHeader header = frame->Header;
  if (const connectionState state = readState(); state != connectionActive) {
    return (void)SendSystemError(header.ID, Span(),
                                 state < connectionActive ? errNotReady : ErrChannelClosed);
  }

  callReq request;
  Result<readableFragment> first = parseInboundFragment(std::move(frame), request);
  if (!first) {
    return log_.WithFields({{"header", header}, ErrField(first.error())})
        .Error("Couldn't decode initial fragment.");
  }

  const auto pass = gate_.Enter();
  if (!pass) return;
  std::optional<Quota::Permit> permit = Common().inboundCalls.TryTake();
  if (!permit) return (void)SendSystemError(header.ID, request.Tracing, ErrServerBusy);

  const auto call = std::make_shared<InboundCall>(shared_from_this(), std::move(request),
                                                  std::move(*first), now, std::move(*permit));
  if (const Result<> opened = call->open(inbound_); !opened) {
    log_.WithFields({{"header", header}}).Error("Couldn't register exchange.");
    protocolError(header.ID, opened.error() == errDuplicateMex ? errInboundRequestAlreadyActive
                                                               : opened.error());
    return;
  }
  // A close that began before the exchange was registered may not have counted it.
  if (!IsActive()) return;

  if (!StartTask([call] { call->dispatchInbound(); })) {
    (void)SendSystemError(header.ID, call->request_.Tracing, ErrServerBusy);
  }
}

InboundCall::InboundCall(ConnectionPtr connection, callReq request, readableFragment first,
                         Time calledAt, Quota::Permit slot)
    : callSide{.conn = std::move(connection), .permit = std::move(slot)},
      reqResReader(*this, "In-Call", std::move(first), conn->Common().maxRequestBytes),
      request_(std::move(request)),
      response_(*this, *this, request_, initialChecksumType(), calledAt) {
  commonStatsTags = conn->Common().commonStatsTags;
  commonStatsTags.try_emplace("calling-service", CallerName());
}

Result<> InboundCall::open(messageExchangeSet& inbound) {
  auto [ctx, cancel] = newIncomingContext(weak_from_this(), request_.TimeToLive, request_.Tracing);
  mex = TRY(inbound.newExchange(
      {std::move(ctx), messageTypeCallReq, request_.id, callBufferSize, std::move(cancel)}));
  return {};
}

void InboundCall::dispatchInbound() {
  if (Log().Enabled(LogLevel::Debug)) {
    Log().Debugf("Received incoming call for {} from {}", ServiceName(), RemotePeer());
  }
  if (const Result<> read = readMethod(); !read) {
    return Log()
        .WithFields({{"remotePeer", RemotePeer()}, ErrField(read.error())})
        .Error("Couldn't read method.");
  }

  commonStatsTags["endpoint"] = method_;
  count("inbound.calls.recvd");
  response_.SetMethod(method_);

  if (!watchDeadline()) return (void)response_.SendSystemError(ErrServerBusy);
  conn->Common().handler->Handle(mex->Ctx(), *this);
}

Result<> InboundCall::readMethod() {
  const Result<> read = ArgReadHelper(arg1Reader()).Read(method_);
  return read ? read : failed(read.error());
}

// A handler that overruns is not interrupted. But once the deadline has passed, its call no longer
// holds up a closing connection, and no longer occupies its id.
Result<> InboundCall::watchDeadline() {
  const auto expire = [owner = std::weak_ptr(conn), watched = mex->weak_from_this()] {
    const ConnectionPtr keepsTheSetAlive = owner.lock();
    if (!keepsTheSetAlive) return;
    if (const auto exchange = watched.lock()) exchange->inboundTimeout();
  };
  deadlineWatcher_.emplace(TRY(Timer::At(*mex->Ctx().Deadline(), expire)));

  if (Log().Enabled(LogLevel::Debug)) {
    interruptionLog_.emplace(mex->Notifier().Signal(), [this] {
      Log().Debugf("Wait for timeout/cancellation interrupted by error: {}",
                   *mex->Notifier().checkErr());
    });
  }
  return {};
}

// The handler may still explain the failure in an error frame. So it is not recorded, and the
// exchange keeps a closing connection open until the call is answered or dropped.
void InboundCall::readingFailed(const Error& error) {
  if (error == errRequestTooLarge) {
    (void)response_.SendSystemError(error);
    failed(error);
  }
  mex->notify(errMexShutdown);
}

InboundCallResponse& InboundCall::Response() {
  if (!status_) response_.status_ = status_;
  return response_;
}

InboundCallResponse::InboundCallResponse(InboundCall& call, callSide& side, const callReq& request,
                                         ChecksumType checksumType, Time calledAt)
    : Annotations(side.conn->Common().timeNow, *side.conn->Common().traceReporter, request.Tracing,
                  {side.conn->LocalPeer().HostPort, request.Service},
                  {side.conn->LocalPeer().HostPort, request.Service}),
      reqResWriter(side, checksumType, "In-Response"),
      call_(call),
      calledAt_(calledAt) {
  for (const TransportHeaderName name : {CallerNameHeader, ArgSchemeHeader}) {
    AddBinaryAnnotation(name, valueOf(request.Headers, name));
  }
  AddAnnotationAt(AnnotationKeyServerReceive, calledAt);
  head_.Headers[ArgSchemeHeader] = valueOf(request.Headers, ArgSchemeHeader);
}

Result<> InboundCallResponse::SetApplicationError() {
  if (state_ > reqResWriterPreArg2) {
    return failed(errReqResWriterStateMismatch(state_, reqResWriterPreArg2));
  }
  TRY(status_);
  head_.ResponseCode = responseApplicationError;
  return {};
}

Result<ArgWriter*> InboundCallResponse::Arg2Writer() {
  TRY(ArgWriteHelper(arg1Writer()).Write(""));
  return arg2Writer();
}

Result<> InboundCallResponse::SendSystemError(const Error& error) {
  TRY(call_.status_);  // the read may have failed after the handler took this response
  TRY(status_);
  // The id is the peer's to use again by now; a second answer could hit another call.
  if (finished_) return errComplete;
  state_ = reqResWriterComplete;
  systemError_ = true;
  side_.mex->yieldID();
  side_.permit.reset();

  // Queued before the call is finished: finishing the last call lets a closing connection close.
  const messageExchange& mex = *side_.mex;
  Result<> sent = mex.lostID()
                      ? ErrTimeout
                      : side_.conn->SendSystemError(mex.ID(), *CurrentSpan(mex.Ctx()), error);
  doneSending();
  call_.releasePreviousFragment();
  return sent;
}

const message& InboundCallResponse::messageForFragment(bool initial) {
  if (initial) return head_;
  return continuation_;
}

Result<> InboundCallResponse::flushFragment(FramePtr finished, bool last) {
  if (last) side_.mex->yieldID();
  return reqResWriter::flushFragment(std::move(finished), last);
}

void InboundCallResponse::doneSending() {
  if (std::exchange(finished_, true)) return;

  const Time now = GetTime();
  AddAnnotationAt(AnnotationKeyServerSend, now);
  Report();
  side_.time("inbound.calls.latency", now - calledAt_);
  if (!systemError_) {
    side_.count(head_.ResponseCode == responseApplicationError ? "inbound.calls.app-errors"
                                                               : "inbound.calls.success");
  }
  side_.mex->shutdown();
}

}  // namespace korvane::fernwire
