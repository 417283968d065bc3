/*
 * Builds system errors and reads back their code and message. A code with its text goes through
 * systemErrorOf, which returns the matching sentinel or a new owned error, while an error of
 * another kind is wrapped under a given code. The two getters go the other way and give what to
 * report for an error of any kind.
 */
#include "fernwire/wire/system_error.h"

#include <utility>

namespace korvane::fernwire {
namespace {

// Errors have no virtual destructor, so one that is ever destroyed must be of a final class.
class ownedSystemError final : public SystemError {
 public:
  using SystemError::SystemError;
};

}  // namespace

std::string String(SystemErrCode code) {
  switch (code) {
    case ErrCodeInvalid: return "ErrCodeInvalid";
    case ErrCodeTimeout: return "ErrCodeTimeout";
    case ErrCodeCancelled: return "ErrCodeCancelled";
    case ErrCodeBusy: return "ErrCodeBusy";
    case ErrCodeDeclined: return "ErrCodeDeclined";
    case ErrCodeUnexpected: return "ErrCodeUnexpected";
    case ErrCodeBadRequest: return "ErrCodeBadRequest";
    case ErrCodeNetwork: return "ErrCodeNetwork";
    case ErrCodeProtocol: return "ErrCodeProtocol";
  }
  return fmt::format("SystemErrCode({})", std::to_underlying(code));
}

std::string SystemError::Text() const {
  return fmt::format("fernwire error {}: {}", code_, Message());
}

Error systemErrorOf(SystemErrCode code, std::string_view message) {
  for (const auto* known : {&ErrServerBusy, &ErrRequestCancelled, &ErrTimeout, &ErrTimeoutRequired,
                            &ErrChannelClosed, &ErrMethodTooLarge}) {
    // Both must match: the busy code with another text becomes a new error.
    if (known->Code() == code && known->Message() == message) return *known;
  }
  return Error::Make<ownedSystemError>(code, message);
}

Error NewWrappedSystemError(SystemErrCode code, const Error& wrapped) {
  if (wrapped.As<SystemError>()) return wrapped;
  return Error::Make<ownedSystemError>(code, wrapped);
}

SystemErrCode GetSystemErrorCode(const Error& error) {
  const auto* system = error.As<SystemError>();
  // An error of another kind has no code, so it counts as unexpected.
  return system ? system->Code() : ErrCodeUnexpected;
}

std::string GetSystemErrorMessage(const Error& error) {
  const auto* system = error.As<SystemError>();
  // Only the bare message, since Text() puts the code in front and the receiving end would do so
  // again.
  return system ? std::string(system->Message()) : error.Text();
}

}  // namespace korvane::fernwire
