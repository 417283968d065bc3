#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>

#include "lib/cmdline.h"
#include "lib/proc_fs.h"
#include "platform/clock.h"

namespace korvane {

struct NameLimits {
  size_t cmdlineBytes = 256 << 10;  // of one command line; a class path alone can be 100 KB
  size_t heldBytes = 256 << 20;     // the memory of them all; one that does not fit is dropped
  size_t backlog = 4096;            // processes that wait for the reader
  Duration patience = 20ms;         // how long a pass waits, and when a read is overdue
};

// The names of all processes ever seen, and the thread that reads their command lines: such a read
// waits for the process's memory map, which the process can keep locked.
//
// Any thread may take a Snapshot. The rest is for the one thread that samples.
class ProcessNames {
  struct entry;

 public:
  class Table;

  // A failure to start the thread is fatal.
  explicit ProcessNames(ProcFs proc = ProcFs(), const NameLimits& limits = {});
  ProcessNames(const ProcessNames&) = delete;
  ~ProcessNames();

  // Gives `pid` an entry unless it has one. Its name is `comm`, the kernel's short one, until its
  // command line has been read, and from then on stays for good. Never waits.
  void updateCmdline(int pid, std::string_view comm);

  // Waits briefly for the command lines still unread, and not at all behind an overdue read.
  void AwaitCmdlines();

  // Takes constant time.
  Table Snapshot() const;

 private:
  struct shared;

  std::shared_ptr<shared> shared_;  // with the reader, which may be stuck for longer than we live
};

// Entries form a list that grows at its head only, so a snapshot need copy none of them.
struct ProcessNames::entry {
  int pid = 0;
  bool queued = false;  // ever; the sampling thread's own
  const entry* older = nullptr;
  Cmdline shortName;
  std::unique_ptr<const Cmdline> cmdline;
  // The first version of the table to have `cmdline`.
  std::atomic<uint64_t> since = UINT64_MAX;
};

// The table at one moment. It holds no lock and never changes, but must not outlive its source. A
// record stream takes it for a CmdlineMap.
class ProcessNames::Table {
 public:
  static constexpr std::string_view TypeName = CmdlineMap::TypeName;
  using key_type = int;
  using mapped_type = Cmdline;

  struct const_iterator {
    std::pair<int, const Cmdline&> operator*() const {
      return {at->pid, at->since <= version ? *at->cmdline : at->shortName};
    }
    void operator++() { at = at->older; }
    friend bool operator==(const_iterator, const_iterator) = default;

    const entry* at;
    uint64_t version;
  };

  const_iterator begin() const { return {newest_, version_}; }
  const_iterator end() const { return {nullptr, version_}; }
  size_t size() const { return size_; }

  // The memory that its command lines take, which is more than their text.
  size_t HeldBytes() const { return heldBytes_; }

 private:
  friend class ProcessNames;

  const entry* newest_ = nullptr;
  size_t size_ = 0;
  uint64_t version_ = 0;
  size_t heldBytes_ = 0;
};

}  // namespace korvane
