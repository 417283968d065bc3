/*
 * Builds frames of the wire protocol by hand and takes them apart again, so that a test can play
 * either end of a connection. The payloads are laid out first, RawFrame::Bytes adds the 16-byte
 * header, and Receive undoes it. A connection begins with Handshake or AnswerHandshake, depending
 * on who dialled; after that, frames are read strictly in order, and ReceiveAnswer and Sync judge
 * whatever comes next.
 */
#include "testing/raw_peer.h"

#include "platform/tcp.h"
#include "testing/testing.h"

namespace korvane {
namespace {

const std::string zeroSpan(25, '\0');

std::string prefixed(std::string_view text, int size) {
  return BigEndian(text.size(), size).append(text);
}

std::string flagsOf(const RawChunks& args) { return BigEndian(args.more, 1); }

// Cuts the number off the front of `bytes`. Up to 4 bytes fit the result; when fewer than `size`
// are left, the second substr throws.
uint32_t takeNumber(std::string_view& bytes, size_t size) {
  uint32_t value = 0;
  for (const char byte : bytes.substr(0, size)) value = value << 8 | static_cast<uint8_t>(byte);
  bytes = bytes.substr(size);
  return value;
}

std::string_view takeText(std::string_view& bytes, size_t prefixSize) {
  const size_t size = takeNumber(bytes, prefixSize);
  return std::exchange(bytes, bytes.substr(size)).substr(0, size);
}

}  // namespace

// Higher bytes that `size` has no room for are dropped: 300 gives 01 2c in two bytes, and 2c in
// one.
std::string BigEndian(uint64_t value, int size) {
  std::string bytes;
  while (--size >= 0) bytes += static_cast<char>(value >> (8 * size));
  return bytes;
}

std::string RawFrame::Bytes() const {
  // The size field counts the header's own 16 bytes and is 2 bytes wide, so a payload can have at
  // most 65,519.
  return BigEndian(16 + payload.size(), 2) + BigEndian(type, 1) + '\0' + BigEndian(id, 4) +
         BigEndian(0, 8) + payload;
}

std::string RawFrame::Summary() const {
  if (type != 0xff) return fmt::format("frame of type {:02x}", type);
  // An error's payload has the code, the bytes of zeroSpan and a 2-byte length ahead of its text:
  // 1 + 25 + 2 = 28.
  return fmt::format("{:02x} {}", static_cast<uint8_t>(payload.at(0)), payload.substr(28));
}

RawFrame RawInit(uint8_t type, uint32_t id, const TextPairs& params, uint16_t version) {
  std::string body = BigEndian(version, 2) + BigEndian(params.size(), 2);
  for (const auto& [key, value] : params) body += prefixed(key, 2) + prefixed(value, 2);
  return {type, id, body};
}

RawFrame RawError(uint32_t id, uint8_t code, std::string_view text) {
  return {0xff, id, BigEndian(code, 1) + zeroSpan + prefixed(text, 2)};
}

std::string RawChunks::Bytes() const {
  std::string bytes = checksum;
  for (const std::string& chunk : chunks) bytes += prefixed(chunk, 2);
  return bytes;
}

RawFrame RawRequest(uint32_t id, std::string_view service, const RawChunks& args,
                    uint32_t timeToLive) {
  return {0x03, id,
          flagsOf(args) + BigEndian(timeToLive, 4) + zeroSpan + prefixed(service, 1) + '\0' +
              args.Bytes()};
}

RawFrame RawResponse(uint32_t id, const RawChunks& args) {
  return {0x04, id, flagsOf(args) + '\0' + zeroSpan + '\0' + args.Bytes()};
}

RawFrame RawContinuation(uint32_t id, const RawChunks& args, uint8_t type) {
  return {type, id, flagsOf(args) + args.Bytes()};
}

RawPeer::RawPeer(std::string_view hostPort) : socket_(Must(Dial(Context(), hostPort))) {}

std::optional<RawFrame> RawPeer::Receive() {
  std::string header(16, '\0');
  if (!ReadFull(*socket_, header)) return std::nullopt;
  std::string_view rest = header;
  RawFrame frame;
  frame.payload.resize(takeNumber(rest, 2) - header.size());
  frame.type = static_cast<uint8_t>(takeNumber(rest, 1));
  EXPECT_EQ(takeNumber(rest, 1), 0U) << "reserved";
  frame.id = takeNumber(rest, 4);
  EXPECT_EQ(rest, BigEndian(0, 8)) << "reserved";
  return ReadFull(*socket_, frame.payload) ? std::optional(frame) : std::nullopt;
}

bool RawPeer::Handshake(const std::string& announced) {
  Send(RawInit(0x01, 1, {{"host_port", announced}, {"process_name", "raw"}}));
  return Receive().value_or(RawFrame()).type == 0x02;
}

void RawPeer::AnswerHandshake(const std::string& announced) {
  Send(RawInit(0x02, Receive().value().id, {{"host_port", announced}, {"process_name", "raw"}}));
}

std::string RawPeer::ReceiveAnswer() {
  Texts args;
  for (bool more = true; more;) {
    const std::optional<RawFrame> frame = Receive();
    if (!frame) return "closed";
    if (frame->type != (args.empty() ? 0x04 : 0x14)) return frame->Summary();

    std::string_view rest = frame->payload;
    more = takeNumber(rest, 1) != 0;
    if (args.empty()) {
      rest.remove_prefix(1 + zeroSpan.size());
      for (uint32_t texts = 2 * takeNumber(rest, 1); texts > 0; --texts) takeText(rest, 1);
      args.emplace_back();
    }
    // A checksum type other than 0 is followed by 4 bytes of checksum.
    if (takeNumber(rest, 1) != 0) rest.remove_prefix(4);
    // A fragment's first chunk continues the argument that was open, and each later chunk starts
    // another: chunks a and b, then c and d in the next frame, give the arguments a, bc and d.
    args.back() += takeText(rest, 2);
    while (!rest.empty()) args.emplace_back(takeText(rest, 2));
  }
  return args.at(2);
}

// The ping's answer must be the next frame, so an answer that is still unread makes this false.
bool RawPeer::Sync() {
  return Send({0xd0, 0xfffffffe}) && Receive().value_or(RawFrame()).type == 0xd1;
}

}  // namespace korvane
