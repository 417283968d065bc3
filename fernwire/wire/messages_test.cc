/*
 * Checks the wire layer against exact bytes and at its limits: message encoding, frame sizes,
 * pooling, checksums, system errors and spans. The layout tests go through expectFrame, which
 * takes a message out to bytes and back, then shortens the body until nothing is left. The
 * expected bytes are hex digits mixed with quoted literal text.
 */
#include "fernwire/wire/messages.h"

#include "fernwire/wire/checksum.h"
#include "fernwire/wire/frame_pool.h"
#include "testing/testing.h"

namespace korvane::fernwire {
namespace {

const Span span(1, 2, 3, true);
const std::string spanHex = "0000000000000001 0000000000000002 0000000000000003 01";

// `msg` has these bytes as a frame, they read back as the same, and no shorter body can be read.
template <class Message>
void expectFrame(const Message& msg, const std::string& headerHex, const std::string& bodyHex) {
  // The caller gives the first eight bytes of the 16-byte header and the zeros are the other
  // eight; a frame without a body thus has size 0010.
  const std::string bytes = Hex(headerHex + "0000000000000000" + bodyHex);
  const FramePtr frame = DefaultFramePool()->Get();
  // Pooled frames come uncleared, so a stray byte is planted here; the comparison below fails
  // unless write() resets it.
  frame->Header.reserved1 = 0xee;
  StringWriter sink;
  Must(frame->write(msg));
  Must(frame->WriteOut(sink));
  EXPECT_EQ(sink.written, bytes);
  EXPECT_EQ(sink.writes, 1);

  StringReader source(bytes);
  Message read;
  Must(frame->ReadIn(source));
  Must(frame->read(read));
  Must(frame->write(read));
  EXPECT_EQ(frame->Bytes(), bytes);

  while (frame->Header.PayloadSize() > 0) {
    // Only the size shrinks while the bytes stay in place, so a read that went past the size would
    // succeed and be caught.
    --frame->Header.size;
    EXPECT_EQ(ErrorOf(frame->read(read)), typed::ErrEOF);
  }
}

TEST(Messages, HaveTheirExactBytes) {
  expectFrame(pingReq(0x01020304), "0010 d0 00 01020304", "");
  expectFrame(pingRes(1), "0010 d1 00 00000001", "");

  initReq init(1);
  init.Version = 2;
  init.initParams = {{"k", "vv"}};
  expectFrame(init, "001b 01 00 00000001", "0002 0001 0001'k' 0002'vv'");

  callReq request;
  request.TimeToLive = 100ms;
  request.Tracing = span;
  request.Service = "svc";
  request.Headers = {{"as", "raw"}};
  // 0039 is 57: 16 for the frame header, 4 for the time to live, 25 for the span, 4 for the
  // service and 1 + 3 + 4 for the headers.
  expectFrame(request, "0039 03 00 00000000", "00000064" + spanHex + "03'svc' 01 02'as' 03'raw'");

  callRes response;
  response.ResponseCode = 7;
  response.Tracing = span;
  expectFrame(response, "002b 04 00 00000000", "07" + spanHex + "00");

  errorMessage error;
  error.errCode = SystemErrCode{0x42};
  error.tracing = span;
  error.message = "%s {}";
  expectFrame(error, "0031 ff 00 00000000", "42" + spanHex + "0005'%s {}'");
  EXPECT_EQ(error.Text(), "fernwire error SystemErrCode(66): %s {}");
}

TEST(Messages, TimeToLiveIsRoundedThroughSeconds) {
  // The last case, 4,294,967,000 ms, is the largest number of whole seconds that fits in 32 bits
  // of milliseconds.
  const std::pair<Duration, Duration> cases[] = {{500us, 0ms},     {1001ms, 1000ms},
                                                 {1003ms, 1002ms}, {2002ms, 2001ms},
                                                 {999ms, 999ms},   {4'294'967s, 4'294'967s}};
  const FramePtr frame = DefaultFramePool()->Get();
  for (const auto& [sent, received] : cases) {
    callReq request;
    request.TimeToLive = sent;
    Must(frame->write(request));
    Must(frame->read(request));
    EXPECT_EQ(request.TimeToLive, received);
  }
}

TEST(Messages, ARepeatedKeyKeepsItsLastValueAndTooManyAreRefused) {
  const std::string init = Hex("0002 0002 0001'k' 0001'a' 0001'k' 0001'b'"),
                    headers = Hex("02 01'k' 01'a' 01'k' 01'b'");
  typed::ReadBuffer initBody(init), headersBody(headers);
  initRes message;
  callRes response;
  Must(message.read(initBody));
  response.Headers.read(headersBody);
  EXPECT_EQ(message.initParams, (TextMap{{"k", "b"}}));
  EXPECT_EQ(response.Headers, message.initParams);

  // Keys 0 to 254 join the k already there, which makes 256 headers, one more than the count byte
  // can hold.
  for (int i = 0; i < 255; ++i) response.Headers[std::to_string(i)];
  EXPECT_EQ(ErrorOf(DefaultFramePool()->Get()->write(response)), typed::ErrBufferFull);
}

TEST(Frames, SizesAtTheLimits) {
  const FramePtr frame = DefaultFramePool()->Get();
  errorMessage error;
  error.id = 7;
  // A frame holds at most 65535 bytes, 65519 after its header; code, span and text length take 1 +
  // 25 + 2 = 28 of those.
  error.message.resize(65519 - 28);
  Must(frame->write(error));
  error.message += 'x';
  EXPECT_EQ(ErrorOf(frame->write(error)), typed::ErrBufferFull);
  EXPECT_EQ(frame->Header.MarshalJSON(), R"({"id":7,"msgType":255,"size":65535})");
  EXPECT_EQ(frame->Header.String(), "messageTypeError[7]");

  const std::string largest(frame->Bytes());
  const auto readIn = [&](std::string_view bytes) {
    StringReader source(bytes);
    return frame->ReadIn(source);
  };
  EXPECT_TRUE(readIn(largest));
  // A stream that ends before the first byte is an ordinary end; one that stops inside the header
  // or the body is not.
  EXPECT_EQ(ErrorOf(readIn("")), ErrEndOfStream);
  EXPECT_EQ(ErrorOf(readIn(largest.substr(0, 15))), ErrUnexpectedEnd);
  EXPECT_EQ(ErrorOf(readIn(largest.substr(0, 65534))), ErrUnexpectedEnd);
  EXPECT_EQ(ErrorOf(readIn(Hex("000f 05 00 00000001 0000000000000000"))), errFrameTooSmall);
  EXPECT_EQ(frame->Header.String(), "messageType(5)[1]");
}

TEST(Frames, ThePoolReusesABoundedNumberUncleared) {
  const auto pool = NewSyncFramePool();
  // The handle is a temporary, so the frame is back in the pool before the next line asks for one.
  pool->Get()->Payload().back() = 'x';
  EXPECT_EQ(pool->Get()->Payload().back(), 'x');

  std::vector<FramePtr> frames(200);
  for (FramePtr& frame : frames) (frame = pool->Get())->Header.ID = 1;
  for (FramePtr& frame : frames) frame.reset();
  uint32_t reused = 0;
  // A new frame has ID 0, so the sum counts the reused ones: 128 of the 200, as the other 72 were
  // freed on release.
  for (FramePtr& frame : frames) reused += (frame = pool->Get())->Header.ID;
  EXPECT_EQ(reused, 128U);
}

TEST(Checksums, GiveTheCheckValuesHoweverTheBytesAreCut) {
  const std::string_view digits = "123456789";
  for (const auto& [type, sum] : {std::pair{ChecksumTypeCrc32, "cbf43926"},
                                  {ChecksumTypeCrc32C, "e3069283"},
                                  {ChecksumTypeNone, ""},
                                  {ChecksumTypeUnsupported, ""}}) {
    Checksum checksum(type);
    // Either part may be empty, and Reset() in the loop header keeps one cut's sum out of the
    // next.
    for (size_t cut = 0; cut <= digits.size(); ++cut, checksum.Reset()) {
      checksum.Add(digits.substr(0, cut));
      EXPECT_EQ(checksum.Add(digits.substr(cut)), Hex(sum));
    }
  }
  EXPECT_EQ(Checksum(ChecksumTypeUnsupported).TypeCode(), ChecksumTypeNone);
}

TEST(SystemErrors, WrapOnlyWhatIsNotOneAlready) {
  EXPECT_EQ(NewWrappedSystemError(ErrCodeNetwork, ErrTimeout), ErrTimeout);
  EXPECT_EQ(Error(ErrTimeout).Text(), "fernwire error ErrCodeTimeout: timeout");

  const Error plain("100% {broken}");
  const Error wrapped = NewWrappedSystemError(ErrCodeNetwork, plain);
  EXPECT_EQ(wrapped.Text(), "fernwire error ErrCodeNetwork: 100% {broken}");
  EXPECT_EQ(wrapped.As<SystemError>()->Wrapped(), plain);
  EXPECT_EQ(GetSystemErrorMessage(wrapped), GetSystemErrorMessage(plain));
}

TEST(SystemErrors, OwnTheirTextAndWhatTheyWrap) {
  const Error plain("broken");
  // The Error is a temporary that ends with this statement, so the copy has to keep the text and
  // the wrapped error alive itself.
  const SystemError copy = *NewWrappedSystemError(ErrCodeNetwork, plain).As<SystemError>();
  EXPECT_EQ(copy.Message(), "broken");
  EXPECT_EQ(copy.Wrapped(), plain);

  std::string text = "busy";
  const SystemError made(ErrCodeBusy, text);
  text[0] = '!';
  EXPECT_EQ(made.Message(), "busy");
}

TEST(Spans, ChildrenChainAndOnlyRootsAreSampled) {
  const Span root = NewRootSpan();
  Span child = root.NewChildSpan();
  Span grandchild = child.NewChildSpan();
  EXPECT_EQ(child, Span(root.TraceID(), 0, root.TraceID(), true));
  EXPECT_EQ(grandchild.ParentID(), child.SpanID());
  EXPECT_NE(grandchild.SpanID(), child.SpanID());

  // The child's parent ID is the root's 0, so it is still sampled as a root, while the grandchild
  // has a parent and keeps its flag.
  child.sampleRootSpan(0);
  grandchild.sampleRootSpan(0);
  EXPECT_FALSE(child.TracingEnabled());
  EXPECT_TRUE(grandchild.TracingEnabled());

  std::string bytes = Hex("0000000000000001 0000000000000002 0000000000000003 83");
  typed::ReadBuffer in(bytes);
  typed::WriteBuffer out(bytes);
  Must(child.read(in));
  child.EnableTracing(false);
  Must(child.write(out));
  // 0x83 loses only its lowest bit; the others must survive the round trip.
  EXPECT_EQ(bytes.back(), '\x82');
  EXPECT_EQ(child.String(), "TraceID=1,ParentID=2,SpanID=3");
}

}  // namespace
}  // namespace korvane::fernwire
