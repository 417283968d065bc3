#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/text.h"

namespace korvane::fernwire {

// Any other byte may arrive too, and is carried unchanged.
enum class SystemErrCode : uint8_t {
  ErrCodeInvalid = 0x00,
  ErrCodeTimeout = 0x01,
  ErrCodeCancelled = 0x02,
  ErrCodeBusy = 0x03,
  ErrCodeDeclined = 0x04,
  ErrCodeUnexpected = 0x05,
  ErrCodeBadRequest = 0x06,
  ErrCodeNetwork = 0x07,
  ErrCodeProtocol = 0xff,
};
using enum SystemErrCode;

std::string String(SystemErrCode code);

// A failure at the level of the protocol, which one end can report to the other in an error frame.
class SystemError : public ErrorKind {
 public:
  // Owns its message. Only a compile-time constant, which cannot, points to its literal instead.
  constexpr SystemError(SystemErrCode code, std::string_view message) : code_(code) {
    if consteval {
      literal_ = message;
    } else {
      msg_ = message;
    }
  }
  SystemError(SystemErrCode code, const Error& wrapped)
      : code_(code), msg_(wrapped.Text()), wrapped_(wrapped) {}

  std::string Text() const override;

  SystemErrCode Code() const { return code_; }
  std::string_view Message() const { return msg_ ? *msg_ : literal_; }
  // The error that this one was made from.
  const std::optional<Error>& Wrapped() const { return wrapped_; }

 private:
  SystemErrCode code_;
  std::string_view literal_;
  std::optional<std::string> msg_;
  std::optional<Error> wrapped_;
};

inline constexpr Sentinel<SystemError> ErrServerBusy{ErrCodeBusy, "server busy"};
inline constexpr Sentinel<SystemError> ErrRequestCancelled{ErrCodeCancelled, "request cancelled"};
inline constexpr Sentinel<SystemError> ErrTimeout{ErrCodeTimeout, "timeout"};
inline constexpr Sentinel<SystemError> ErrTimeoutRequired{ErrCodeBadRequest, "timeout required"};
inline constexpr Sentinel<SystemError> ErrChannelClosed{ErrCodeDeclined, "closed channel"};
inline constexpr Sentinel<SystemError> ErrMethodTooLarge{ErrCodeProtocol, "method too large"};

// With the code and message of one of the errors above, the result is that very error; so those
// compare equal also after they have crossed the wire.
Error systemErrorOf(SystemErrCode code, std::string_view message);

template <class... Args>
Error NewSystemError(SystemErrCode code, fmt::format_string<Args...> format, Args&&... args) {
  return systemErrorOf(code, fmt::format(format, std::forward<Args>(args)...));
}

// An error that is a SystemError already comes back as it is, with its own code.
Error NewWrappedSystemError(SystemErrCode code, const Error& wrapped);

// These two say what an error frame carries for any error.
SystemErrCode GetSystemErrorCode(const Error& error);
std::string GetSystemErrorMessage(const Error& error);

}  // namespace korvane::fernwire
