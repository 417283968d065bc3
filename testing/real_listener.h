#pragma once

#include <memory>
#include <string>

#include "platform/tcp.h"
#include "testing/testing.h"

namespace korvane {

// Listens on a free loopback port. A test derives from it to meddle with one operation.
class RealListener : public Listener {
 public:
  Result<SocketPtr> Accept() override { return real_->Accept(); }
  std::string Addr() const override { return real_->Addr(); }
  Result<> Close() override { return real_->Close(); }

 private:
  const std::unique_ptr<Listener> real_ = Must(Listen("127.0.0.1:0"));
};

}  // namespace korvane
