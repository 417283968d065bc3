// A peer's bytes, through frames and fragments to whole arguments and the JSON in them.

#include <nlohmann/json.hpp>

#include "fernwire/introspection_json.h"
#include "fernwire/wire/arg_helpers.h"
#include "fernwire/wire/fragmenting_reader.h"
#include "fuzz/fuzz.h"

namespace korvane::fernwire {
namespace {

// Takes every frame as the next fragment of one message.
class streamReceiver final : public fragmentReceiver {
 public:
  explicit streamReceiver(std::string_view bytes) : stream_(bytes) {}

  // The frame's own type picks the head and the flag is ignored, so heads and continuations can
  // come in any order.
  Result<readableFragment> recvNextFragment(bool) override {
    FramePtr frame = DefaultFramePool()->Get();
    TRY(frame->ReadIn(stream_));
    switch (frame->Header.messageType) {
      case messageTypeInitReq: return parse<initReq>(std::move(frame));
      case messageTypeCallReq: return parse<callReq>(std::move(frame));
      case messageTypeCallRes: return parse<callRes>(std::move(frame));
      case messageTypeError: {
        errorMessage received;
        TRY(frame->read(received));
        // An errorMessage is an error kind too, so the frame's content is handed up as the failure
        // itself.
        return Error::Make<errorMessage>(received);
      }
      // Any other type byte, known or not, counts as a continuation, whose head has no body.
      default: return parse<callReqContinue>(std::move(frame));
    }
  }

  void doneReading(const Result<>&) override { ++endings; }
  void readingFailed(const Error&) override { ++endings; }

  int endings = 0;

 private:
  template <class Head>
  static Result<readableFragment> parse(FramePtr frame) {
    Head head;
    // Whatever was read can be written again.
    Result<readableFragment> fragment = parseInboundFragment(std::move(frame), head);
    // What fitted in one frame must fit in another; after a failed parse the head may be half
    // filled, so it is not tried.
    if (fragment) Require(DefaultFramePool()->Get()->write(head).has_value());
    return fragment;
  }

  StringReader stream_;
};

Result<> readMessage(fragmentingReader& reader) {
  std::string method, options;
  nlohmann::json value;
  bool on = false;
  TRY(ArgReadHelper(reader.ArgReader(false)).Read(method));
  // Quoting must keep the text on one line, whatever bytes the method has.
  Require(!Quote(method).contains('\n'));
  TRY(ArgReadHelper(reader.ArgReader(false)).Read(options));
  readSwitches(options, {{"on", &on}});
  return ArgReadHelper(reader.ArgReader(true)).ReadJSON(value);
}

}  // namespace
}  // namespace korvane::fernwire

void Fuzz(std::string_view input) {
  using namespace korvane::fernwire;
  streamReceiver receiver(input);
  fragmentingReader reader(receiver, /*maxBytes=*/3000);
  const bool whole = readMessage(reader).has_value();
  // Both callbacks raise the same count: a message read through must have ended exactly once,
  // while a failed one may stop before either call but must not make two.
  Require(whole ? receiver.endings == 1 : receiver.endings <= 1);
}
