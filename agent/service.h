#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "agent/answer_budget.h"
#include "agent/memdb.h"
#include "fernwire/raw/handler.h"
#include "lib/process_names.h"
#include "platform/process.h"
#include "platform/quota.h"
#include "platform/turnstile.h"

namespace korvane {

// Answers "readSys" and "readSamples" from the ring. What it is given must outlive it.
class rawHandler final : public fernwire::raw::Handler {
 public:
  rawHandler(const SampleRing& ring, const ProcessNames& cmdNames, AnswerBudget& budget)
      : ring_(ring), cmdNames_(cmdNames), budget_(budget) {}

  Result<fernwire::raw::Res> Handle(const Context& ctx, const fernwire::raw::Args& args) override;
  // Logs and goes on: any caller can bring such an error about. Drops the line when too many wait
  // for the log already.
  void OnError(const Context& ctx, const Error& error) override;

 private:
  // What an answer is made of. None of it changes, so it is encoded with no lock held.
  struct contents {
    std::vector<SamplePtr> samples;
    ProcessNames::Table names;
    Turnstile::Turn turn;
  };

  // Each has turns of its own, so that the cheap one never waits for the other.
  struct method {
    size_t (*sizeOf)(const contents&);  // on the wire, generously
    // Two at least, so that one large answer does not hold up every small one.
    Turnstile encoding{std::max<size_t>(NumCPU() / 4, 2)};
  };
  static size_t sizeOfSys(const contents& c);
  static size_t sizeOfSamples(const contents& c);

  // Each stops when its context ends.
  Result<fernwire::raw::Res> encodeSys(const Context& ctx, std::string_view countBytes);
  Result<fernwire::raw::Res> encodeSamples(const Context& ctx, std::string_view countBytes);

  // Waits for a turn, which the contents then hold.
  Result<contents> gather(const Context& ctx, method& called, uint32_t count) const;
  // Waits for room in the budget and makes it in `answer`, for the contents that it returns.
  Result<contents> makeRoom(const Context& ctx, method& called, uint32_t count,
                            fernwire::raw::Res& answer);

  const SampleRing& ring_;
  const ProcessNames& cmdNames_;
  AnswerBudget& budget_;
  method readSys_{sizeOfSys};
  method readSamples_{sizeOfSamples};
  Quota logging_{128};
};

// The service's thread: listens on loopback, says so, and stays. A failure to start is fatal.
[[noreturn]] void runServer(const SampleRing& ring, const ProcessNames& cmdNames);

}  // namespace korvane
