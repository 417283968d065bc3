#pragma once

// A connection carries many conversations at once, told apart by message id: the handshake, pings
// and calls. Each is an exchange, and the connection's reader hands it its frames.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>

#include "fernwire/atomic/atomic.h"
#include "fernwire/conn/runtime_state.h"
#include "fernwire/report/logger.h"
#include "fernwire/wire/frame_pool.h"
#include "platform/context.h"
#include "platform/queue.h"

namespace korvane::fernwire {

inline constexpr Sentinel errDuplicateMex{"multiple attempts to use the message id"};
inline constexpr Sentinel errMexShutdown{"mex has been shutdown"};
inline constexpr Sentinel errMexSetShutdown{"mexset has been shutdown"};
inline constexpr Sentinel errUnexpectedFrameType{"unexpected frame received"};

// Broadcasts one error, once. Thread-safe.
class errNotifier {
 public:
  // Fails, and changes nothing, after the first time.
  Result<> Notify(const Error& error);
  std::optional<Error> checkErr() const;
  std::stop_token Signal() const { return signal_.get_token(); }

 private:
  Guarded<std::optional<Error>> err_;
  std::stop_source signal_;
};

class messageExchangeSet;

// One conversation. Thread-safe. Every wait on it ends when its context does or it is notified.
class messageExchange : public std::enable_shared_from_this<messageExchange> {
 public:
  struct Setup {
    Context ctx;
    messageType msgType;
    uint32_t msgID;
    size_t bufferSize;
    // Given where the context is the exchange's own. It is called when the exchange is notified.
    Cancel cancel;
  };

  messageExchange(messageExchangeSet& set, Setup setup);

  const Context& Ctx() const { return setup_.ctx; }
  uint32_t ID() const { return setup_.msgID; }
  const errNotifier& Notifier() const { return errCh_; }

  // The context's error, else the notified one.
  std::optional<Error> checkError() const;
  // For a wait elsewhere that must end when those on the exchange do.
  Until UntilError() const { return {setup_.ctx, errCh_.Signal()}; }

  // Waits for room, and so holds up the connection's reader. Once it has refused a frame it refuses
  // all, or an argument could arrive with a piece missing.
  Result<> forwardPeerFrame(FramePtr frame);
  Result<FramePtr> recvPeerFrame();
  // An error frame comes back as an error of the kind errorMessage.
  Result<FramePtr> recvPeerFrameOfType(messageType expected);

  // Wakes whoever waits and fails every later wait, but stays in the set. The first error stays.
  void notify(const Error& error);
  // Leaves the set and wakes whoever waits. Only the first call does anything.
  void shutdown();
  // Stops taking frames and stops counting as active, but must still be shut down.
  void inboundTimeout();
  // Lets a new exchange take the id. The peer may use it again as soon as it has the last frame of
  // the answer, which can be before the thread that sent that frame gets to shut down.
  void yieldID() { idYielded_.Store(1); }
  // Whether a new exchange has taken the id since, or since this one timed out.
  bool lostID() const { return idLost_.Load() != 0; }

 private:
  friend class messageExchangeSet;

  std::optional<Error> checkContext() const;
  Result<> checkFrame(const Frame& frame) const;

  messageExchangeSet& mexset_;
  const Setup setup_;
  Queue<FramePtr> recvCh_;
  errNotifier errCh_;
  atomic::Uint32 shutdownAtomic_;
  atomic::Uint32 idYielded_;
  atomic::Uint32 idLost_;
};

// Shuts its exchange down when dropped, so that no way out of a conversation leaves it behind.
class exchangeOwner {
 public:
  exchangeOwner() = default;
  explicit exchangeOwner(std::shared_ptr<messageExchange> mex) : mex_(std::move(mex)) {}
  exchangeOwner(exchangeOwner&&) = default;
  exchangeOwner& operator=(exchangeOwner other) noexcept {
    std::swap(mex_, other.mex_);
    return *this;
  }
  ~exchangeOwner() {
    if (mex_) mex_->shutdown();
  }

  messageExchange& operator*() const { return *mex_; }
  messageExchange* operator->() const { return mex_.get(); }

 private:
  std::shared_ptr<messageExchange> mex_;
};

// The exchanges that one end of a connection has begun. Thread-safe; it must outlive them. The
// call-backs run on the thread that made the change, with no lock held.
class messageExchangeSet {
 public:
  messageExchangeSet(const Logger& log, std::string name, std::function<void()> onAdded,
                     std::function<void()> onRemoved);

  // The id may be that of an exchange that has timed out, but not of an active one.
  Result<exchangeOwner> newExchange(messageExchange::Setup setup);

  // A frame that belongs to no active exchange is dropped, which is not an error.
  Result<> forwardPeerFrame(FramePtr frame);

  // Notifies every active exchange and refuses new ones. Their owners still shut them down.
  void stopExchanges(const Error& error);

  // The active exchanges.
  size_t count() const;
  // Waits until no exchange, active or timed out, is left to put frames into the send queue.
  void waitForSendCh();

  ExchangeSetRuntimeState IntrospectState(const IntrospectionOptions& options) const;

 private:
  friend class messageExchange;

  struct tables {
    // By identity, not by id: another exchange may have taken the id of one that timed out.
    bool deleteActive(const messageExchange& mex);

    std::map<uint32_t, std::shared_ptr<messageExchange>> exchanges;
    std::set<messageExchange*> timeoutExchanges;  // and those that lost a yielded id
    bool shutdown = false;
  };

  Result<> addExchange(const std::shared_ptr<messageExchange>& mex);
  std::shared_ptr<messageExchange> find(uint32_t msgID) const;
  void removeExchange(messageExchange& mex);
  void timeoutExchange(messageExchange& mex);

  const std::string name_;
  const Logger log_;
  const std::function<void()> onAdded_;
  const std::function<void()> onRemoved_;
  Guarded<tables> tables_;
  Condition removed_;
};

}  // namespace korvane::fernwire
