/*
 * Turns message bodies into bytes and back, one field after another, so each read must take its
 * fields in the order in which the matching write puts them. Single steps are not checked, because
 * the buffer remembers its error and the closing Err() reports it; the span's own result is passed
 * on at once through TRY. Call headers use one-byte counts and lengths, init parameters two-byte
 * ones.
 */
#include "fernwire/wire/messages.h"

#include <utility>

namespace korvane::fernwire {
namespace {

// The protocol fixes this detour through floating-point seconds, rounding and all. Some values
// therefore arrive a millisecond short: 1001 ms is sent as 1000.
uint32_t wireMilliseconds(Duration duration) {
  // For 1001 ms this is 1 + 1,000,000 * 1e-9; times 1000 it falls just short of 1001, and the cast
  // below cuts it to 1000.
  const double seconds =
      static_cast<double>(duration / 1s) + static_cast<double>((duration % 1s).count()) * 1e-9;
  // Going through int64_t makes negative or oversized values wrap modulo 2^32; converting such a
  // double straight to uint32_t would be undefined.
  return static_cast<uint32_t>(static_cast<int64_t>(seconds * 1000.0));
}

}  // namespace

std::string String(messageType type) {
  switch (type) {
    case messageTypeInitReq: return "messageTypeInitReq";
    case messageTypeInitRes: return "messageTypeInitRes";
    case messageTypeCallReq: return "messageTypeCallReq";
    case messageTypeCallRes: return "messageTypeCallRes";
    case messageTypeCallReqContinue: return "messageTypeCallReqContinue";
    case messageTypeCallResContinue: return "messageTypeCallResContinue";
    case messageTypePingReq: return "messageTypePingReq";
    case messageTypePingRes: return "messageTypePingRes";
    case messageTypeError: return "messageTypeError";
  }
  return fmt::format("messageType({})", std::to_underlying(type));
}

std::string_view valueOf(const TextMap& map, std::string_view key) {
  const auto found = map.find(key);
  // The view points into the map, so it lasts only as long as the entry.
  return found == map.end() ? std::string_view() : found->second;
}

void transportHeaders::read(typed::ReadBuffer& in) {
  clear();
  // Err() is true while nothing has failed, so a cut-off body ends the loop early, whatever count
  // it claims.
  for (size_t left = in.ReadSingleByte(); left > 0 && in.Err(); --left) {
    // Read in its own statement, since the order in which a call's arguments are evaluated is
    // unspecified.
    std::string key = in.ReadLen8String();
    insert_or_assign(std::move(key), in.ReadLen8String());
  }
}

void transportHeaders::write(typed::WriteBuffer& out) const {
  // The count has one byte, so 256 headers fail with ErrBufferFull.
  out.WriteLen8(size());
  for (const auto& [key, value] : *this) {
    out.WriteLen8String(key);
    out.WriteLen8String(value);
  }
}

Result<> initMessage::read(typed::ReadBuffer& in) {
  Version = in.ReadUint16();
  initParams.clear();
  for (size_t left = in.ReadUint16(); left > 0 && in.Err(); --left) {
    std::string key = in.ReadLen16String();
    initParams.insert_or_assign(std::move(key), in.ReadLen16String());
  }
  return in.Err();
}

Result<> initMessage::write(typed::WriteBuffer& out) const {
  out.WriteUint16(Version);
  out.WriteLen16(initParams.size());
  for (const auto& [key, value] : initParams) {
    out.WriteLen16String(key);
    out.WriteLen16String(value);
  }
  return out.Err();
}

Result<> callReq::read(typed::ReadBuffer& in) {
  TimeToLive = std::chrono::milliseconds(in.ReadUint32());
  TRY(Tracing.read(in));
  Service = in.ReadLen8String();
  Headers.read(in);
  return in.Err();
}

Result<> callReq::write(typed::WriteBuffer& out) const {
  out.WriteUint32(wireMilliseconds(TimeToLive));
  TRY(Tracing.write(out));
  out.WriteLen8String(Service);
  Headers.write(out);
  return out.Err();
}

Result<> callRes::read(typed::ReadBuffer& in) {
  ResponseCode = in.ReadSingleByte();
  TRY(Tracing.read(in));
  Headers.read(in);
  return in.Err();
}

Result<> callRes::write(typed::WriteBuffer& out) const {
  out.WriteSingleByte(ResponseCode);
  TRY(Tracing.write(out));
  Headers.write(out);
  return out.Err();
}

Result<> errorMessage::read(typed::ReadBuffer& in) {
  errCode = SystemErrCode{in.ReadSingleByte()};
  TRY(tracing.read(in));
  message = in.ReadLen16String();
  return in.Err();
}

Result<> errorMessage::write(typed::WriteBuffer& out) const {
  out.WriteSingleByte(std::to_underlying(errCode));
  TRY(tracing.write(out));
  out.WriteLen16String(message);
  return out.Err();
}

}  // namespace korvane::fernwire
