#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace korvane {

// One pass's records by process id, in the order they were added. The ring keeps thousands of these
// tables, so the records lie side by side with no index: the agent only ever walks them.
template <class Record>
class PidTable {
 public:
  using key_type = int;
  using mapped_type = Record;
  using value_type = std::pair<int, Record>;

  // Null when absent. Takes linear time.
  const Record* Find(int pid) const {
    const auto found = std::ranges::find(entries_, pid, &value_type::first);
    return found == entries_.end() ? nullptr : &found->second;
  }

  void reserve(size_t count) { entries_.reserve(count); }
  // Does not look whether `pid` is there already.
  void emplace(int pid, Record record) { entries_.emplace_back(pid, std::move(record)); }

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::vector<value_type> entries_;
};

}  // namespace korvane
