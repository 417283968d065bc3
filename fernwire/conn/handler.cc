#include "fernwire/conn/handler.h"

#include "fernwire/conn/inbound_call.h"

namespace korvane::fernwire {
namespace {

class functionHandler final : public Handler {
 public:
  explicit functionHandler(std::function<void(const Context&, InboundCall&)> function)
      : function_(std::move(function)) {}

  void Handle(const Context& ctx, InboundCall& call) override { function_(ctx, call); }

 private:
  const std::function<void(const Context&, InboundCall&)> function_;
};

Error noHandlerError(const InboundCall& call) {
  // An error frame cannot be fragmented, and one that does not fit would leave the caller waiting.
  // So a monstrous name is cut, to a length that fits even with every byte escaped.
  constexpr size_t room = 64'000;
  std::string method = Quote(call.Method().substr(0, room));
  if (method.size() > room) method = Quote(call.Method().substr(0, room / 4));
  return NewSystemError(ErrCodeBadRequest, "no handler for service {} and method {}",
                        Quote(call.ServiceName()), method);
}

}  // namespace

HandlerPtr HandlerFunc(std::function<void(const Context&, InboundCall&)> function) {
  return std::make_shared<functionHandler>(std::move(function));
}

void handlerMap::Register(HandlerPtr handler, std::string method) {
  // Swapped, so that the handler it replaces is destroyed outside the lock.
  (*handlers_.Lock())[std::move(method)].swap(handler);
}

HandlerPtr handlerMap::find(std::string_view method) const {
  const auto handlers = handlers_.ReadLock();
  const auto found = handlers->find(method);
  return found == handlers->end() ? nullptr : found->second;
}

std::vector<std::string> handlerMap::methods() const {
  const auto handlers = handlers_.ReadLock();
  std::vector<std::string> names;
  for (const auto& [name, handler] : *handlers) names.push_back(name);
  return names;
}

void handlerMap::Handle(const Context& ctx, InboundCall& call) {
  const Logger& log = call.Log();
  const HandlerPtr handler = find(call.Method());
  if (!handler) {
    log.WithFields({{"serviceName", call.ServiceName()}, {"method", call.Method()}})
        .Error("Couldn't find handler.");
    (void)call.Response().SendSystemError(noHandlerError(call));
    return;
  }
  if (log.Enabled(LogLevel::Debug)) {
    log.Debugf("Dispatching {}:{} from {}", call.ServiceName(), call.Method(), call.RemotePeer());
  }
  handler->Handle(ctx, call);
}

}  // namespace korvane::fernwire
