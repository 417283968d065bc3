#include "fernwire/conn/send_queue.h"

#include <algorithm>
#include <utility>

namespace korvane::fernwire {
namespace {

// Call fragments wait once this many frames are queued. The rest of the room is left to pings and
// error frames, which cannot wait; and a peer that does not read pins 2 MiB of answers, not 32.
constexpr size_t fragmentBacklog = 32;

// Larger frames come in runs, which go faster when one thread fills them and another writes them.
constexpr size_t largestDirectFrame = 4096;

}  // namespace

bool sendQueue::Push(FramePtr frame, const Until& until) {
  return push(std::move(frame), std::min(capacity_, fragmentBacklog), until);
}

bool sendQueue::TryPush(FramePtr frame) {
  return push(std::move(frame), capacity_, Instant::min());
}

bool sendQueue::push(FramePtr frame, size_t limit, const Until& until) {
  enum { refused, queued, direct } outcome = refused;
  room_.Await(state_, until, [&](state& s) {
    if (s.closed) return true;
    if (s.entries.size() >= limit) return false;
    if (s.entries.empty() && !s.socketBusy && frame->Header.size <= largestDirectFrame) {
      s.socketBusy = true;
      outcome = direct;
    } else {
      s.entries.push_back({std::move(frame)});
      outcome = queued;
    }
    return true;
  });

  if (outcome == queued) work_.NotifyOne();
  if (outcome == direct) writeDirectly(std::move(frame));
  return outcome != refused;
}

// A failure is left for the writer thread to meet again, and to report.
void sendQueue::writeDirectly(FramePtr frame) {
  log_.Debugf("Writing frame {}", frame->Header);
  const size_t written = socket_.WriteWithoutWaiting(frame->Bytes());

  const auto s = state_.Lock();
  if (written < frame->Header.size) s->entries.push_front({std::move(frame), written});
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
      if (next->written == 0) log_.Debugf("Writing frame {}", next->frame->Header);
      status = socket_.Write(next->frame->Bytes().substr(next->written));
      if (!status) Close();
    }
    state_.Lock()->socketBusy = false;
  }
  return status;
}

std::optional<sendQueue::entry> sendQueue::takeNext() {
  std::optional<entry> next;
  work_.Await(state_, {}, [&](state& s) {
    if (s.socketBusy) return false;
    if (s.entries.empty()) return s.closed;
    next = std::move(s.entries.front());
    s.entries.pop_front();
    s.socketBusy = true;
    return true;
  });
  room_.NotifyOne();
  return next;
}

}  // namespace korvane::fernwire
