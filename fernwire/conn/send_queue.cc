#include "fernwire/conn/send_queue.h"

#include <utility>

namespace korvane::fernwire {
namespace {

// The room that pings and error frames, which cannot wait, have beyond the queue's capacity, and
// what they may take up between them.
constexpr size_t spareEntries = 512;
constexpr size_t mostCopiedBytes = 256 << 10;

}  // namespace

bool sendQueue::Push(FramePtr frame, const Until& until, Quota::Permit permit) {
  bool accepted = false;
  room_.Await(state_, until, [&](state& s) {
    accepted = !s.closed && s.entries.size() < capacity_;
    if (!accepted) return s.closed;
    permit.reset();
    if (!claimSocket(s)) s.entries.push_back({frame->Header, std::move(frame)});
    return true;
  });
  if (!accepted) return false;
  if (frame) {
    writeDirectly(std::move(frame));
  } else {
    work_.NotifyOne();
  }
  return true;
}

bool sendQueue::TryPush(FramePtr frame) {
  {
    const auto s = state_.Lock();
    if (s->closed || s->entries.size() >= capacity_ + spareEntries ||
        s->copiedBytes >= mostCopiedBytes) {
      return false;
    }
    if (!claimSocket(*s)) {
      s->entries.push_back({.header = frame->Header, .copy = std::string(frame->Bytes())});
      s->copiedBytes += frame->Header.size;
      work_.NotifyOne();
      return true;
    }
  }
  writeDirectly(std::move(frame));
  return true;
}

bool sendQueue::claimSocket(state& s) {
  if (s.socketBusy || !s.entries.empty()) return false;
  s.socketBusy = true;
  return true;
}

// A failure is left for the writer thread to meet again, and to report.
void sendQueue::writeDirectly(FramePtr frame) {
  log_.Debugf("Writing frame {}", frame->Header);
  const size_t written = socket_.WriteWithoutWaiting(frame->Bytes());

  const auto s = state_.Lock();
  if (written < frame->Header.size) {
    s->entries.push_front({.header = frame->Header, .frame = std::move(frame), .written = written});
  }
  s->socketBusy = false;
  if (!s->entries.empty() || s->closed) work_.NotifyOne();
}

void sendQueue::Close() {
  state_.Lock()->closed = true;
  work_.NotifyAll();
  room_.NotifyAll();
}

Result<> sendQueue::WriteUntilClosed() {
  Result<> status;
  while (const std::optional<entry> next = takeNext()) {
    if (status) {
      if (next->written == 0) log_.Debugf("Writing frame {}", next->header);
      status = socket_.Write(next->Unwritten());
      if (!status) Close();
    }
    state_.Lock()->socketBusy = false;
  }
  return status;
}

std::optional<sendQueue::entry> sendQueue::takeNext() {
  std::optional<entry> next;
  bool drained = false;
  work_.Await(state_, {}, [&](state& s) {
    if (s.socketBusy) return false;
    if (s.entries.empty()) return s.closed;
    next = std::move(s.entries.front());
    s.entries.pop_front();
    s.copiedBytes -= next->copy.size();
    s.socketBusy = true;
    drained = s.entries.empty();
    return true;
  });
  // A sender that finds the queue empty bypasses it, and so gives us no cause to wake the next.
  drained ? room_.NotifyAll() : room_.NotifyOne();
  return next;
}

}  // namespace korvane::fernwire
