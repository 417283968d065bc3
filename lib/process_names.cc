#include "lib/process_names.h"

#include <malloc.h>

#include <deque>
#include <optional>
#include <unordered_map>

#include "platform/condition.h"
#include "platform/output.h"
#include "platform/task.h"

namespace korvane {
namespace {

// As the allocator counts it. A one-letter argument takes 32 bytes.
size_t memoryOf(const std::unique_ptr<const Cmdline>& cmdline) {
  const auto block = [](const void* start) { return malloc_usable_size(const_cast<void*>(start)); };
  const auto text = [&](const std::string& s) {
    return s.capacity() > std::string().capacity() ? block(s.data()) : 0;
  };
  size_t bytes = block(cmdline.get()) + block(cmdline->Parts.data()) + text(cmdline->Friendly);
  for (const std::string& part : cmdline->Parts) bytes += text(part);
  return bytes;
}

}  // namespace

struct ProcessNames::shared {
  struct progress {
    Table table;
    std::deque<entry*> unread;  // the first stays until it has been read
    std::optional<Instant> readingSince;
    bool closed = false;
  };

  // The reader's thread.
  void readCmdlines(ProcFs proc) {
    while (entry* next = beginRead()) {
      const std::string_view content =
          proc.ReadCmdline(next->pid, limits.cmdlineBytes).value_or("");
      endRead(*next, parseCmdline(content, next->shortName.Friendly));
    }
  }

  // Null once the table is gone.
  entry* beginRead() {
    entry* next = nullptr;
    work.Await(state, {}, [&](progress& p) {
      if (p.closed || p.unread.empty()) return p.closed;
      next = p.unread.front();
      p.readingSince = Clock::now();
      return true;
    });
    return next;
  }

  void endRead(entry& named, Cmdline read) {
    // Made before the lock is taken, and freed after it if it is not kept.
    auto cmdline = std::make_unique<const Cmdline>(std::move(read));
    const size_t bytes = memoryOf(cmdline);

    const auto p = state.Lock();
    if (!cmdline->Parts.empty() && p->table.heldBytes_ + bytes <= limits.heldBytes) {
      named.cmdline = std::move(cmdline);
      named.since = ++p->table.version_;
      p->table.heldBytes_ += bytes;
    }
    p->unread.pop_front();
    p->readingSince.reset();
    if (p->unread.empty()) allRead.NotifyOne();
  }

  const NameLimits limits;
  std::unordered_map<int, entry> entries;  // only the sampling thread looks into it
  Guarded<progress> state;
  Condition work;
  Condition allRead;
};

ProcessNames::ProcessNames(ProcFs proc, const NameLimits& limits) : shared_(new shared{limits}) {
  OrFatal(StartThread("read-cmdlines", [s = shared_, proc = std::move(proc)]() mutable {
    s->readCmdlines(std::move(proc));
  }));
}

ProcessNames::~ProcessNames() {
  shared_->state.Lock()->closed = true;
  shared_->work.NotifyOne();
}

void ProcessNames::updateCmdline(int pid, std::string_view comm) {
  const auto [place, isNew] = shared_->entries.try_emplace(pid);
  entry& e = place->second;
  if (e.queued) return;

  const auto p = shared_->state.Lock();
  if (isNew) {
    e.pid = pid;
    e.shortName.Friendly = comm;
    e.older = std::exchange(p->table.newest_, &e);
    ++p->table.size_;
  }
  // With no room now, it gets its turn when a later pass meets it.
  if (p->unread.size() >= shared_->limits.backlog) return;
  p->unread.push_back(&e);
  e.queued = true;
  shared_->work.NotifyOne();
}

void ProcessNames::AwaitCmdlines() {
  const Instant began = shared_->state.Lock()->readingSince.value_or(Clock::now());
  shared_->allRead.Await(shared_->state, began + shared_->limits.patience,
                         [](const shared::progress& p) { return p.unread.empty(); });
}

ProcessNames::Table ProcessNames::Snapshot() const { return shared_->state.Lock()->table; }

}  // namespace korvane
