#include "fernwire/conn/outbound_call.h"

#include <utility>

#include "fernwire/call/call_context.h"
#include "fernwire/wire/arg_helpers.h"

namespace korvane::fernwire {
namespace {

constexpr size_t maxMethodSize = 16384;

// A closing connection still starts calls for as long as it serves some: their handlers may need
// to.
Result<> checkCanCall(connectionState state) {
  if (state < connectionActive) return ErrConnectionNotReady;
  if (state > connectionStartClose) return ErrConnectionClosed;
  return {};
}

Tags createStatsTags(Tags connectionTags, const CallOptions& options, std::string_view service,
                     std::string_view method) {
  connectionTags.try_emplace("target-service", service);
  // There the method is a URL, of which there are too many to tag by.
  if (options.Format != "http") connectionTags["target-endpoint"] = method;
  return connectionTags;
}

}  // namespace

Result<OutboundCallPtr> Connection::beginCall(const Context& ctx, std::string_view serviceName,
                                              std::string_view methodName,
                                              const CallOptions& options) {
  const Time now = Common().timeNow();
  TRY(checkCanCall(readState()));
  if (!ctx.Deadline()) return ErrTimeoutRequired;

  callReq request;
  request.TimeToLive = *ctx.Deadline() - Clock::now();
  if (request.TimeToLive <= 0s) return ErrTimeout;

  const auto pass = gate_.Enter();
  if (!pass) return ErrInvalidConnectionState;
  request.id = NextMessageID();
  exchangeOwner mex =
      TRY(outbound_.newExchange({ctx, messageTypeCallReq, request.id, callBufferSize}));
  // A close that began before the exchange was registered may not have counted it.
  TRY(checkCanCall(readState()));

  request.Service = serviceName;
  request.Headers[CallerNameHeader] = LocalPeer().ServiceName;
  options.setHeaders(request.Headers);
  if (const CallOptions* carried = currentCallOptions(ctx)) {
    carried->overrideHeaders(request.Headers);
  }
  if (const auto parent = CurrentSpan(ctx)) request.Tracing = parent->NewChildSpan();
  request.Tracing.sampleRootSpan(Common().traceSampleRate);

  callSide side{shared_from_this(), std::move(mex),
                createStatsTags(Common().commonStatsTags, options, serviceName, methodName)};
  auto call =
      std::make_shared<OutboundCall>(std::move(side), std::move(request),
                                     settings_.options.ChecksumType, options.RequestState, now);
  TRY(call->writeMethod(methodName));
  return call;
}

void Connection::handleError(FramePtr frame) {
  errorMessage received;
  if (const Result<> parsed = frame->read(received); !parsed) {
    log_.WithFields({{"remotePeer", RemotePeerInfo()}, ErrField(parsed.error())})
        .Warn("Unable to read error frame.");
    connectionError("parsing error frame", parsed.error());
  } else if (received.errCode == ErrCodeProtocol) {
    log_.WithFields({{"remotePeer", RemotePeerInfo()}, {"error", received.message}})
        .Warn("Peer reported protocol error.");
    connectionError("received protocol error", received.AsSystemError());
  } else if (const FrameHeader header = frame->Header;
             !outbound_.forwardPeerFrame(std::move(frame))) {
    log_.Infof("Failed to forward error frame {} to mex, error: {}", header,
               received.AsSystemError());
  }
}

OutboundCall::OutboundCall(callSide side, callReq request, ChecksumType checksumType,
                           const RequestState* requestState, Time startedAt)
    : callSide(std::move(side)),
      reqResWriter(*this, checksumType, "Out-Call"),
      callReq_(std::move(request)),
      response_(*this, callReq_, requestState, startedAt) {}

Result<> OutboundCall::writeMethod(std::string_view method) {
  if (method.size() > maxMethodSize) return failed(ErrMethodTooLarge);
  response_.SetMethod(method);
  count("outbound.calls.send");
  return ArgWriteHelper(arg1Writer()).Write(method);
}

const message& OutboundCall::messageForFragment(bool initial) {
  if (initial) return callReq_;
  return continuation_;
}

OutboundCallResponse::OutboundCallResponse(callSide& side, const callReq& request,
                                           const RequestState* requestState, Time startedAt)
    : Annotations(side.conn->Common().timeNow, *side.conn->Common().traceReporter, request.Tracing,
                  {side.conn->LocalPeer().HostPort, side.conn->LocalPeer().ServiceName},
                  {side.conn->RemotePeerInfo().HostPort, request.Service}),
      reqResReader(side, "Out-Response"),
      requestState_(requestState),
      startedAt_(startedAt) {
  for (const TransportHeaderName name : {CallerNameHeader, ArgSchemeHeader}) {
    AddBinaryAnnotation(name, valueOf(request.Headers, name));
  }
  AddAnnotationAt(AnnotationKeyClientSend, startedAt);
}

Result<ArgReader*> OutboundCallResponse::Arg2Reader() {
  std::string unused;
  TRY(ArgReadHelper(arg1Reader()).Read(unused));
  return arg2Reader();
}

message& OutboundCallResponse::messageForFragment(bool initial) {
  if (initial) return callRes_;
  return continuation_;
}

void OutboundCallResponse::doneReading(const Result<>& outcome) {
  const Time now = GetTime();
  AddAnnotationAt(AnnotationKeyClientReceive, now);
  Report();
  reportStats(outcome, now);
  side_.mex->shutdown();
}

void OutboundCallResponse::reportStats(const Result<>& outcome, const Time& now) const {
  const bool succeeded = outcome && !ApplicationError();
  const bool lastAttempt = succeeded || !requestState_ || !requestState_->HasRetries(outcome);

  const Duration latency = now - startedAt_;
  side_.time("outbound.calls.per-attempt.latency", latency);
  if (lastAttempt) {
    side_.time("outbound.calls.latency", requestState_ ? requestState_->SinceStart(now) : latency);
  }

  if (requestState_ && requestState_->RetryCount() > 0) {
    Tags tags = side_.commonStatsTags;
    tags["retry-count"] = std::to_string(requestState_->RetryCount());
    side_.conn->Common().statsReporter->IncCounter("outbound.calls.retries", tags, 1);
  }

  if (succeeded) {
    side_.count("outbound.calls.success");
  } else if (outcome) {
    side_.count("outbound.calls.per-attempt.app-errors");
    if (lastAttempt) side_.count("outbound.calls.app-errors");
  }
}

}  // namespace korvane::fernwire
