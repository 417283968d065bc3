#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <string>

#include "fernwire/report/logger.h"
#include "fernwire/wire/frame_pool.h"
#include "platform/condition.h"
#include "platform/quota.h"
#include "platform/socket.h"

namespace korvane::fernwire {

// The way from a connection's senders to its socket. Frames go out whole and in order, and no
// sender ever blocks on the socket. Thread-safe.
//
// Waking the writer thread costs more than the rest of a small call. So a frame that finds
// nothing ahead of it is written by its sender, as far as the socket takes it without waiting.
class sendQueue {
 public:
  // Call fragments wait once `capacity` frames are queued. The socket is not touched once
  // WriteUntilClosed has returned.
  sendQueue(Socket& socket, size_t capacity, Logger log)
      : socket_(socket), capacity_(capacity), log_(std::move(log)) {}

  // For call fragments, which can wait for room. False when the wait gave up or the queue is
  // closed. The permit is given back once the frame has its place, and so before the peer can have
  // seen it.
  [[nodiscard]] bool Push(FramePtr frame, const Until& until, Quota::Permit permit = {});
  // For frames that cannot wait. False when the queue is full or closed.
  [[nodiscard]] bool TryPush(FramePtr frame);

  // Refuses further frames. Those already queued are still written.
  void Close();

  // The writer thread's work. After a write error the queue is closed and empty.
  Result<> WriteUntilClosed();

 private:
  // A frame that cannot wait is queued as a copy of its bytes. A peer can provoke hundreds of those
  // without reading any, and each would otherwise pin a whole frame's buffer.
  struct entry {
    std::string_view Unwritten() const { return (frame ? frame->Bytes() : copy).substr(written); }

    FrameHeader header;
    FramePtr frame;
    std::string copy;
    size_t written = 0;
  };

  struct state {
    std::deque<entry> entries;
    size_t copiedBytes = 0;
    bool socketBusy = false;  // someone is writing a frame that comes before all the entries
    bool closed = false;
  };

  // Whether the caller may, and then must, write the frame itself.
  static bool claimSocket(state& s);
  void writeDirectly(FramePtr frame);
  std::optional<entry> takeNext();

  Socket& socket_;
  const size_t capacity_;
  const Logger log_;
  Guarded<state> state_;
  Condition room_;
  Condition work_;
};

}  // namespace korvane::fernwire
