#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "agent/answer_budget.h"
#include "agent/memdb.h"
#include "agent/sampler.h"
#include "fernwire/raw/handler.h"

namespace korvane {

// Answers "readSys" and "readSamples" from the ring. The ring and the names must outlive it.
class rawHandler final : public fernwire::raw::Handler {
 public:
  rawHandler(const SampleRing& ring, const ProcessNames& cmdNames)
      : ring_(ring), cmdNames_(cmdNames) {}

  Result<fernwire::raw::Res> Handle(const Context& ctx, const fernwire::raw::Args& args) override;
  // Logs and goes on: any caller can bring such an error about.
  void OnError(const Context& ctx, const Error& error) override;

 private:
  // Each stops when its context ends.
  Result<fernwire::raw::Res> encodeSys(const Context& ctx, std::string_view countBytes);
  Result<fernwire::raw::Res> encodeSamples(const Context& ctx, std::string_view countBytes);

  // An empty answer with room for as many bytes as `estimate` gives.
  Result<fernwire::raw::Res> makeRoom(const Context& ctx, const std::function<size_t()>& estimate);
  size_t sizeOfSamples(uint32_t count) const;

  const SampleRing& ring_;
  const ProcessNames& cmdNames_;
  AnswerBudget budget_{/*total=*/256 << 20, /*small=*/1 << 20};
};

// The service's thread: listens on loopback, says so, and stays. A failure to start is fatal.
[[noreturn]] void runServer(const SampleRing& ring, const ProcessNames& cmdNames);

}  // namespace korvane
