#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/context.h"
#include "platform/guarded.h"

namespace korvane::fernwire {

class InboundCall;

// Serves calls, each on a thread of its own and so many at once.
class Handler {
 public:
  virtual ~Handler() = default;

  // The call ends, answered or not, when this returns, unless the handler keeps
  // `call.shared_from_this()` to answer later.
  virtual void Handle(const Context& ctx, InboundCall& call) = 0;
};

using HandlerPtr = std::shared_ptr<Handler>;

// A plain function as a handler.
HandlerPtr HandlerFunc(std::function<void(const Context&, InboundCall&)> function);

// Dispatches by method name, and answers an unknown one with a bad-request error. Thread-safe.
class handlerMap final : public Handler {
 public:
  // Replaces an earlier handler of the method.
  void Register(HandlerPtr handler, std::string method);
  // Null when there is none.
  HandlerPtr find(std::string_view method) const;
  // Sorted.
  std::vector<std::string> methods() const;

  void Handle(const Context& ctx, InboundCall& call) override;

 private:
  RwGuarded<std::map<std::string, HandlerPtr, std::less<>>> handlers_;
};

}  // namespace korvane::fernwire
