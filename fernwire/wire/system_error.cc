#include "fernwire/wire/system_error.h"

#include <utility>

namespace korvane::fernwire {
namespace {

class ownedSystemError final : public SystemError {
 public:
  ownedSystemError(SystemErrCode code, std::string message, std::optional<Error> wrapped)
      : SystemError(code, {}), message_(std::move(message)), wrapped_(std::move(wrapped)) {}

  std::string_view Message() const override { return message_; }
  std::optional<Error> Wrapped() const override { return wrapped_; }

 private:
  std::string message_;
  std::optional<Error> wrapped_;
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

Error systemErrorOf(SystemErrCode code, std::string message) {
  for (const auto* known : {&ErrServerBusy, &ErrRequestCancelled, &ErrTimeout, &ErrTimeoutRequired,
                            &ErrChannelClosed, &ErrMethodTooLarge}) {
    if (known->Code() == code && known->Message() == message) return *known;
  }
  return Error::Make<ownedSystemError>(code, std::move(message), std::nullopt);
}

Error NewWrappedSystemError(SystemErrCode code, const Error& wrapped) {
  if (wrapped.As<SystemError>()) return wrapped;
  return Error::Make<ownedSystemError>(code, wrapped.Text(), wrapped);
}

SystemErrCode GetSystemErrorCode(const Error& error) {
  const auto* system = error.As<SystemError>();
  return system ? system->Code() : ErrCodeUnexpected;
}

std::string GetSystemErrorMessage(const Error& error) {
  const auto* system = error.As<SystemError>();
  return system ? std::string(system->Message()) : error.Text();
}

}  // namespace korvane::fernwire
