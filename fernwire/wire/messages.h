#pragma once

// The bodies of the protocol's messages. docs/protocol.md has their layouts.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "fernwire/typed/buffer.h"
#include "fernwire/wire/span.h"
#include "fernwire/wire/system_error.h"
#include "platform/clock.h"

namespace korvane::fernwire {

enum class messageType : uint8_t {
  messageTypeInitReq = 0x01,
  messageTypeInitRes = 0x02,
  messageTypeCallReq = 0x03,
  messageTypeCallRes = 0x04,
  messageTypeCallReqContinue = 0x13,
  messageTypeCallResContinue = 0x14,
  messageTypePingReq = 0xd0,
  messageTypePingRes = 0xd1,
  messageTypeError = 0xff,
};
using enum messageType;

std::string String(messageType type);

using TextMap = std::map<std::string, std::string, std::less<>>;

// The empty text when the key is absent.
std::string_view valueOf(const TextMap& map, std::string_view key);

// Short texts that every call request and response carries.
struct transportHeaders : TextMap {
  using TextMap::TextMap;

  void read(typed::ReadBuffer& in);
  void write(typed::WriteBuffer& out) const;
};

using TransportHeaderName = const char*;
inline constexpr TransportHeaderName ArgSchemeHeader = "as";
inline constexpr TransportHeaderName CallerNameHeader = "cn";
inline constexpr TransportHeaderName ShardKeyHeader = "sk";
inline constexpr TransportHeaderName RoutingDelegateHeader = "rd";

// `read` and `write` fail only with their buffer's error, never on content.
struct message {
  virtual ~message() = default;

  uint32_t ID() const { return id; }
  virtual fernwire::messageType messageType() const = 0;
  virtual Result<> read(typed::ReadBuffer& in) = 0;
  virtual Result<> write(typed::WriteBuffer& out) const = 0;

  uint32_t id = 0;  // travels in the frame's header, not in the body
};

// A body sent under a given type.
template <messageType Type, class Body>
struct messageOf final : Body {
  explicit messageOf(uint32_t id = 0) { this->id = id; }
  fernwire::messageType messageType() const override { return Type; }
};

struct noBodyMsg : message {
  Result<> read(typed::ReadBuffer&) override { return {}; }
  Result<> write(typed::WriteBuffer&) const override { return {}; }
};

using callReqContinue = messageOf<messageTypeCallReqContinue, noBodyMsg>;
using callResContinue = messageOf<messageTypeCallResContinue, noBodyMsg>;
using pingReq = messageOf<messageTypePingReq, noBodyMsg>;
using pingRes = messageOf<messageTypePingRes, noBodyMsg>;

struct initMessage : message {
  Result<> read(typed::ReadBuffer& in) override;
  Result<> write(typed::WriteBuffer& out) const override;

  uint16_t Version = 0;
  TextMap initParams;
};

using initReq = messageOf<messageTypeInitReq, initMessage>;
using initRes = messageOf<messageTypeInitRes, initMessage>;

struct callReq final : message {
  fernwire::messageType messageType() const override { return messageTypeCallReq; }
  Result<> read(typed::ReadBuffer& in) override;
  Result<> write(typed::WriteBuffer& out) const override;

  Duration TimeToLive{};  // travels in whole milliseconds
  Span Tracing;
  transportHeaders Headers;
  std::string Service;
};

inline constexpr uint8_t responseOK = 0;
inline constexpr uint8_t responseApplicationError = 1;

struct callRes final : message {
  fernwire::messageType messageType() const override { return messageTypeCallRes; }
  Result<> read(typed::ReadBuffer& in) override;
  Result<> write(typed::WriteBuffer& out) const override;

  uint8_t ResponseCode = responseOK;
  Span Tracing;
  transportHeaders Headers;
};

// An error as well, so that a received error frame can be handed up as it is.
struct errorMessage final : message, ErrorKind {
  fernwire::messageType messageType() const override { return messageTypeError; }
  Result<> read(typed::ReadBuffer& in) override;
  Result<> write(typed::WriteBuffer& out) const override;

  Error AsSystemError() const { return systemErrorOf(errCode, message); }
  std::string Text() const override { return AsSystemError().Text(); }

  SystemErrCode errCode = ErrCodeInvalid;
  Span tracing;
  std::string message;
};

}  // namespace korvane::fernwire
