#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane {

// A high-dynamic-range histogram of values from 0 up, to 2 significant figures: values below 256
// are exact, and each doubling above is cut into 128 ranges of equivalent values.
//
// Every figure of an empty histogram is 0.
class Histogram {
 public:
  // Requires highest >= 0.
  explicit Histogram(int64_t highest);

  // False, and nothing is recorded, for a value that is negative or above the highest.
  bool RecordValue(int64_t value);

  // The lowest value equivalent to the smallest one recorded.
  int64_t Min() const;
  // The highest value equivalent to the largest one recorded.
  int64_t Max() const;
  // With each value taken at the middle of its range.
  double Mean() const;
  // The highest value equivalent to the one at that rank. Requires 0 <= percentile <= 100.
  int64_t ValueAtPercentile(double percentile) const;

 private:
  // The bucket that holds the value of this rank, counted from 1.
  size_t bucketAtRank(int64_t rank) const;

  int64_t highest_;
  int64_t total_ = 0;
  std::vector<int64_t> counts_;
};

}  // namespace korvane
