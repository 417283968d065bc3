#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace korvane {

// One pass's records by process id, in the order they were added. The ring keeps thousands of these
// tables, so the records lie side by side with no index: the agent only ever walks them.
//
// They lie in blocks of just under 8 KiB, which an allocator serves with next to no waste. One
// array for them all would be rounded up by as much as a quarter.
template <class Record>
class PidTable {
 public:
  using key_type = int;
  using mapped_type = Record;
  using value_type = std::pair<int, Record>;

  struct const_iterator {
    const value_type& operator*() const {
      return table->blocks_[index / perBlock][index % perBlock];
    }
    const value_type* operator->() const { return &**this; }
    void operator++() { ++index; }
    friend bool operator==(const_iterator, const_iterator) = default;

    const PidTable* table;
    size_t index;
  };

  // Lets the last block be no larger than it need be.
  void reserve(size_t count) {
    expected_ = count;
    blocks_.reserve((count + perBlock - 1) / perBlock);
  }

  // Does not look whether `pid` is there already.
  void emplace(int pid, Record record) {
    if (const size_t count = size(); count % perBlock == 0) {
      blocks_.emplace_back().reserve(expected_ > count ? std::min(expected_ - count, perBlock) : 0);
    }
    blocks_.back().emplace_back(pid, std::move(record));
  }

  // Null when absent. Takes linear time.
  const Record* Find(int pid) const {
    for (const auto& [key, record] : *this) {
      if (key == pid) return &record;
    }
    return nullptr;
  }

  size_t size() const {
    return empty() ? 0 : (blocks_.size() - 1) * perBlock + blocks_.back().size();
  }
  bool empty() const { return blocks_.empty(); }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

 private:
  static constexpr size_t perBlock = 8192 / sizeof(value_type);

  std::vector<std::vector<value_type>> blocks_;  // all but the last are full
  size_t expected_ = 0;
};

}  // namespace korvane
