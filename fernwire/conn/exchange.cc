/*
 * Routes the frames of one connection to the conversations they belong to, and ends those
 * conversations. newExchange enters an exchange in the set's table under its id; forwardPeerFrame
 * looks the id up and pushes the frame into that exchange's bounded queue, from which
 * recvPeerFrame takes it. An error arrives through the errNotifier, which wakes both sides of the
 * queue. An exchange that times out, or whose yielded id is taken, moves to a second table, and
 * shutdown removes it from whichever holds it. One lock guards both tables, and is released before
 * an exchange is notified or its queue waited on.
 */
#include "fernwire/conn/exchange.h"

#include <utility>

#include "fernwire/call/call_context.h"

namespace korvane::fernwire {

Result<> errNotifier::Notify(const Error& error) {
  {
    const auto stored = err_.Lock();
    if (*stored) return Errorf("cannot broadcast error: {}, already have: {}", error, **stored);
    *stored = error;
  }
  // The error is stored before the signal goes out, so a waiter that the signal wakes finds it in
  // checkErr. The exchange's forwardPeerFrame and recvPeerFrame depend on this: they dereference
  // checkError without a test.
  signal_.request_stop();
  return {};
}

std::optional<Error> errNotifier::checkErr() const { return *err_.Lock(); }

messageExchange::messageExchange(messageExchangeSet& set, Setup setup)
    : mexset_(set), setup_(std::move(setup)), recvCh_(setup_.bufferSize) {}

void messageExchange::notify(const Error& error) {
  (void)errCh_.Notify(error);
  // Comes after the error is stored. checkContext hides the cancellation this causes, so in the
  // reverse order a woken waiter could find no error at all.
  setup_.cancel();
}

// Our own cancellation only echoes the notified error, which says more.
std::optional<Error> messageExchange::checkContext() const {
  const std::optional<Error> ended = contextError(setup_.ctx);
  // A deadline that passes is still reported, and so is a cancellation where the exchange was
  // given no cancel of its own.
  return setup_.cancel && ended == Error(ErrCancelled) ? std::nullopt : ended;
}

std::optional<Error> messageExchange::checkError() const {
  if (auto ended = checkContext()) return ended;
  return errCh_.checkErr();
}

Result<> messageExchange::forwardPeerFrame(FramePtr frame) {
  if (auto ended = checkContext()) return *ended;
  if (recvCh_.Push(std::move(frame), UntilError())) return {};
  // Closing makes the refusal permanent. Say the queue has one slot, frame 1 fills it and the
  // waiting frame 2 is given up: frame 1 can still be read, but frame 3 is refused although there
  // is room again.
  recvCh_.Close();
  return *checkError();
}

Result<FramePtr> messageExchange::recvPeerFrame() {
  // An ended context wins over frames that are already queued. A notified error does not: what is
  // queued is handed out first, and the error follows when nothing is left.
  if (auto ended = checkContext()) return *ended;
  std::optional<FramePtr> frame = recvCh_.Pop(UntilError());
  if (!frame) return *checkError();
  TRY(checkFrame(**frame));
  return std::move(*frame);
}

Result<FramePtr> messageExchange::recvPeerFrameOfType(messageType expected) {
  FramePtr frame = TRY(recvPeerFrame());
  if (frame->Header.messageType == expected) return frame;

  if (frame->Header.messageType == messageTypeError) {
    errorMessage received;
    TRY(frame->read(received));
    return Error::Make<errorMessage>(std::move(received));
  }
  mexset_.log_
      .WithFields({{"header", frame->Header}, {"expectedType", expected}, {"expectedID", ID()}})
      .Warn("Received unexpected frame.");
  return errUnexpectedFrameType;
}

Result<> messageExchange::checkFrame(const Frame& frame) const {
  if (frame.Header.ID == ID()) return {};
  mexset_.log_.WithFields({{"msgId", ID()}, {"header", frame.Header}})
      .Error("recvPeerFrame received msg with unexpected ID.");
  return errUnexpectedFrameType;
}

void messageExchange::shutdown() {
  if (!shutdownAtomic_.CAS(0, 1)) return;
  notify(errMexShutdown);
  mexset_.removeExchange(*this);
}

void messageExchange::inboundTimeout() {
  if (shutdownAtomic_.Load() == 0) mexset_.timeoutExchange(*this);
}

messageExchangeSet::messageExchangeSet(const Logger& log, std::string name,
                                       std::function<void()> onAdded,
                                       std::function<void()> onRemoved)
    : name_(std::move(name)),
      log_(log.WithFields({{"exchange", name_}})),
      onAdded_(std::move(onAdded)),
      onRemoved_(std::move(onRemoved)) {}

Result<exchangeOwner> messageExchangeSet::newExchange(messageExchange::Setup setup) {
  const messageType type = setup.msgType;
  const uint32_t id = setup.msgID;
  log_.Debugf("Creating new {} message exchange for [{}:{}]", name_, type, id);

  auto mex = std::make_shared<messageExchange>(*this, std::move(setup));
  if (const Result<> added = addExchange(mex); !added) {
    if (added.error() == errMexSetShutdown) {
      log_.WithFields({{"msgID", id}, {"msgType", type}})
          .Warn("Attempted to create new mex after mexset shutdown");
    } else {
      log_.WithFields({{"msgID", id}, {"newType", type}})
          .Warn("Duplicate msg ID for active and new mex.");
    }
    // The rejected exchange goes without a shutdown. It never entered the set, so removeExchange
    // would report it as missing.
    return added.error();
  }
  onAdded_();
  return exchangeOwner(std::move(mex));
}

Result<> messageExchangeSet::addExchange(const std::shared_ptr<messageExchange>& mex) {
  const auto t = tables_.Lock();
  if (t->shutdown) return errMexSetShutdown;
  // An unused id gets an empty slot here, filled below. The shutdown test has to come first, or a
  // refusal would leave a null entry that waitForSendCh waits on for ever.
  std::shared_ptr<messageExchange>& holder = t->exchanges[mex->ID()];
  if (holder && holder->idYielded_.Load() == 0) return errDuplicateMex;
  // The displaced exchange is kept here so that its own shutdown still finds it and waitForSendCh
  // still waits for it.
  if (holder) t->timeoutExchanges.insert(holder.get());
  for (messageExchange* earlier : t->timeoutExchanges) {
    if (earlier->ID() == mex->ID()) earlier->idLost_.Store(1);
  }
  holder = mex;
  return {};
}

// Hands out a share in the exchange, which keeps it alive after the lock is released, even if its
// owner drops it while the reader waits to push.
std::shared_ptr<messageExchange> messageExchangeSet::find(uint32_t msgID) const {
  const auto t = tables_.Lock();
  const auto found = t->exchanges.find(msgID);
  return found == t->exchanges.end() ? nullptr : found->second;
}

bool messageExchangeSet::tables::deleteActive(const messageExchange& mex) {
  const auto found = exchanges.find(mex.ID());
  if (found == exchanges.end() || found->second.get() != &mex) return false;
  exchanges.erase(found);
  return true;
}

void messageExchangeSet::removeExchange(messageExchange& mex) {
  log_.Debugf("Removing {} message exchange {}", name_, mex.ID());
  const bool found = [&] {
    const auto t = tables_.Lock();
    // An exchange is in at most one of the two tables, so the second is searched only when the
    // first does not have it.
    return t->deleteActive(mex) || t->timeoutExchanges.erase(&mex) > 0;
  }();
  if (!found) {
    return log_.WithFields({{"msgID", mex.ID()}}).Error("Tried to remove exchange multiple times");
  }
  removed_.NotifyAll();
  onRemoved_();
}

// Moves the exchange out of the active table without notifying it. removed_ is not signalled,
// because waitForSendCh still counts it. onRemoved_ runs here and again when the exchange is shut
// down.
void messageExchangeSet::timeoutExchange(messageExchange& mex) {
  log_.Debugf("Removing {} message exchange {} due to timeout", name_, mex.ID());
  const bool timedOutBefore = [&] {
    const auto t = tables_.Lock();
    return t->deleteActive(mex) ? !t->timeoutExchanges.insert(&mex).second
                                : t->timeoutExchanges.contains(&mex);
  }();
  if (timedOutBefore) log_.WithFields({{"msgID", mex.ID()}}).Error("Exchange timed out already");
  onRemoved_();
}

Result<> messageExchangeSet::forwardPeerFrame(FramePtr frame) {
  const FrameHeader header = frame->Header;
  log_.Debugf("forwarding {} {}", name_, header);

  const std::shared_ptr<messageExchange> mex = find(header.ID);
  if (!mex) {
    log_.Infof("received frame {} for {} message exchange that no longer exists", header, name_);
    return {};
  }
  Result<> forwarded = mex->forwardPeerFrame(std::move(frame));
  if (!forwarded) {
    log_.Infof("Unable to forward frame {} length {} to {}: {}", header, header.size, name_,
               forwarded);
  }
  return forwarded;
}

void messageExchangeSet::stopExchanges(const Error& error) {
  log_.Debugf("stopping {} exchanges due to error: {}", count(), error);
  // The flag is set and the table copied under one lock, so an exchange is either in the copy or
  // refused by addExchange. The lock is released before notifying, because a woken owner may shut
  // down and change the table.
  const auto active = [this] {
    const auto t = tables_.Lock();
    return std::exchange(t->shutdown, true) ? std::nullopt : std::optional(t->exchanges);
  }();
  if (!active) return log_.Debug("mexset has already been shutdown");
  for (const auto& [id, mex] : *active) mex->notify(error);
}

size_t messageExchangeSet::count() const { return tables_.Lock()->exchanges.size(); }

void messageExchangeSet::waitForSendCh() {
  removed_.Await(tables_, {},
                 [](tables& t) { return t.exchanges.empty() && t.timeoutExchanges.empty(); });
}

ExchangeSetRuntimeState messageExchangeSet::IntrospectState(
    const IntrospectionOptions& options) const {
  const auto t = tables_.Lock();
  ExchangeSetRuntimeState state{.Name = name_, .Count = t->exchanges.size()};
  if (options.IncludeExchanges) {
    for (const auto& [id, mex] : t->exchanges) state.Exchanges.push_back({id, mex->setup_.msgType});
  }
  return state;
}

}  // namespace korvane::fernwire
