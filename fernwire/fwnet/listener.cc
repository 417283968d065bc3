#include "fernwire/fwnet/listener.h"

#include <utility>

#include "platform/condition.h"

namespace korvane::fernwire::fwnet {
namespace {

class listener final : public Listener {
 public:
  explicit listener(std::unique_ptr<Listener> inner) : inner_(std::move(inner)) {}

  Result<SocketPtr> Accept() override {
    incRef();
    Result<SocketPtr> accepted = inner_->Accept();
    decRef();
    return accepted;
  }

  std::string Addr() const override { return inner_->Addr(); }

  Result<> Close() override {
    TRY(inner_->Close());
    idle_.Await(refs_, {}, [](int refs) { return refs == 0; });
    return {};
  }

 private:
  void incRef() { ++*refs_.Lock(); }

  void decRef() {
    // Under the lock: once that is free, Close may return and we may be destroyed.
    if (const auto refs = refs_.Lock(); --*refs == 0) idle_.NotifyAll();
  }

  const std::unique_ptr<Listener> inner_;
  Guarded<int> refs_;
  Condition idle_;
};

}  // namespace

std::unique_ptr<Listener> WrapListener(std::unique_ptr<Listener> inner) {
  return std::make_unique<listener>(std::move(inner));
}

}  // namespace korvane::fernwire::fwnet
