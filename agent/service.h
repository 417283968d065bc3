#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "agent/answer_budget.h"
#include "agent/memdb.h"
#include "fernwire/raw/handler.h"
#include "lib/process_names.h"

namespace korvane {

// Answers "readSys" and "readSamples" from the ring. What it is given must outlive it.
class rawHandler final : public fernwire::raw::Handler {
 public:
  rawHandler(const SampleRing& ring, const ProcessNames& cmdNames, AnswerBudget& budget)
      : ring_(ring), cmdNames_(cmdNames), budget_(budget) {}

  Result<fernwire::raw::Res> Handle(const Context& ctx, const fernwire::raw::Args& args) override;
  // Logs and goes on: any caller can bring such an error about.
  void OnError(const Context& ctx, const Error& error) override;

 private:
  // What an answer is made of. None of it changes, so it is encoded with no lock held.
  struct contents {
    std::vector<SamplePtr> samples;
    ProcessNames::Table names;
  };
  // Gives their size on the wire, generously.
  using sizer = size_t (*)(const contents&);
  static size_t sizeOfSys(const contents& c);
  static size_t sizeOfSamples(const contents& c);

  // Each stops when its context ends.
  Result<fernwire::raw::Res> encodeSys(const Context& ctx, std::string_view countBytes);
  Result<fernwire::raw::Res> encodeSamples(const Context& ctx, std::string_view countBytes);

  // Waits for room in the budget and makes it in `answer`, for the contents that it returns.
  Result<contents> makeRoom(const Context& ctx, uint32_t count, sizer sizeOf,
                            fernwire::raw::Res& answer);

  const SampleRing& ring_;
  const ProcessNames& cmdNames_;
  AnswerBudget& budget_;
};

// The service's thread: listens on loopback, says so, and stays. A failure to start is fatal.
[[noreturn]] void runServer(const SampleRing& ring, const ProcessNames& cmdNames);

}  // namespace korvane
