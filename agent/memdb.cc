#include "agent/memdb.h"

#include <algorithm>
#include <new>

#include "platform/output.h"
#include "platform/process.h"

namespace korvane {

SampleRing::SampleRing(uint32_t dbSize) : ring_({.dbData = std::vector<SamplePtr>(dbSize)}) {}

void SampleRing::writeSample(SamplePtr sample) {
  const auto r = ring_.Lock();
  // Swapped, so that the oldest sample is freed after the lock is.
  r->dbData[r->writePos].swap(sample);
  r->writePos = (r->writePos + 1) % r->dbData.size();
  if (r->dbEntries < r->dbData.size()) ++r->dbEntries;
}

std::vector<SamplePtr> SampleRing::readSamples(uint32_t count) const {
  const std::scoped_lock turn(oneReader_);
  const auto r = ring_.ReadLock();
  std::vector<SamplePtr> samples(std::min(count, r->dbEntries));
  size_t position = r->writePos;
  for (SamplePtr& sample : samples) {
    position = (position == 0 ? r->dbData.size() : position) - 1;
    sample = r->dbData[position];
  }
  return samples;
}

uint32_t SampleRing::dbCount() const {
  const std::scoped_lock turn(oneReader_);
  return ring_.ReadLock()->dbEntries;
}

std::unique_ptr<SampleRing> dbInit(uint32_t newSize) {
  if (newSize == 0) {
    PrintErrorLine("db size must be larger than 0");
    Exit(2);
  }

  // The kernel may grant more than it has, so asking is no test. A sample holds the agent at least.
  constexpr uint64_t smallestSample = sizeof(sampleBatch) + sizeof(ProcStats) + sizeof(TaskStats);
  try {
    if (newSize * smallestSample <= PhysicalMemory()) return std::make_unique<SampleRing>(newSize);
  } catch (const std::bad_alloc& refusal) {
    Fatal("db size is too large: {} samples: {}", newSize, refusal.what());
  }
  Fatal("db size is too large: {} samples cannot fit in this machine's memory", newSize);
}

}  // namespace korvane
