#include "lib/histogram.h"

#include <algorithm>
#include <bit>

namespace korvane {
namespace {

constexpr int exactBits = 8;
constexpr size_t rangesPerDoubling = 128;

size_t bucketOf(uint64_t value) {
  const int droppedBits = std::max(0, static_cast<int>(std::bit_width(value)) - exactBits);
  return droppedBits * rangesPerDoubling + (value >> droppedBits);
}

struct range {
  explicit range(size_t bucket) {
    const size_t droppedBits = std::max<size_t>(bucket / rangesPerDoubling, 1) - 1;
    lowest = static_cast<int64_t>((bucket - droppedBits * rangesPerDoubling) << droppedBits);
    width = int64_t{1} << droppedBits;
  }

  int64_t Middle() const { return lowest + width / 2; }
  int64_t Highest() const { return lowest + (width - 1); }

  int64_t lowest;
  int64_t width;
};

}  // namespace

Histogram::Histogram(int64_t highest) : highest_(highest), counts_(bucketOf(highest) + 1) {}

bool Histogram::RecordValue(int64_t value) {
  if (value < 0 || value > highest_) return false;
  ++counts_[bucketOf(value)];
  ++total_;
  return true;
}

int64_t Histogram::Min() const { return range(bucketAtRank(1)).lowest; }

int64_t Histogram::Max() const { return range(bucketAtRank(total_)).Highest(); }

double Histogram::Mean() const {
  if (total_ == 0) return 0;
  __int128 sum = 0;
  for (size_t bucket = 0; bucket < counts_.size(); ++bucket) {
    sum += __int128{counts_[bucket]} * range(bucket).Middle();
  }
  return static_cast<double>(sum) / static_cast<double>(total_);
}

int64_t Histogram::ValueAtPercentile(double percentile) const {
  const double rank = percentile / 100 * static_cast<double>(total_) + 0.5;
  return range(bucketAtRank(std::max<int64_t>(static_cast<int64_t>(rank), 1))).Highest();
}

size_t Histogram::bucketAtRank(int64_t rank) const {
  for (size_t bucket = 0; bucket < counts_.size(); ++bucket) {
    rank -= counts_[bucket];
    if (rank <= 0) return bucket;
  }
  return 0;
}

}  // namespace korvane
