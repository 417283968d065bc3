#pragma once

// The other end of a fernwire connection, spelled out byte by byte. It shares no code with the
// library, so it can check the library's bytes, and it can break every rule.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/socket.h"

namespace korvane {

using Texts = std::vector<std::string>;
using TextPairs = std::vector<std::pair<std::string, std::string>>;

std::string BigEndian(uint64_t value, int size);

struct RawFrame {
  std::string Bytes() const;
  // Of an error frame, as in "06 timeout required"; of any other, its type.
  std::string Summary() const;

  uint8_t type = 0;
  uint32_t id = 0;
  std::string payload;
};

RawFrame RawInit(uint8_t type, uint32_t id, const TextPairs& params, uint16_t version = 2);
RawFrame RawError(uint32_t id, uint8_t code, std::string_view text);

// A fragment from its checksum type on. The default is none.
struct RawChunks {
  std::string Bytes() const;

  Texts chunks;
  bool more = false;
  std::string checksum = std::string(1, '\0');
};

RawFrame RawRequest(uint32_t id, std::string_view service, const RawChunks& args,
                    uint32_t timeToLive = 3'600'000);
RawFrame RawResponse(uint32_t id, const RawChunks& args);
// Of a request, unless the type says otherwise.
RawFrame RawContinuation(uint32_t id, const RawChunks& args, uint8_t type = 0x13);

class RawPeer {
 public:
  explicit RawPeer(SocketPtr socket) : socket_(std::move(socket)) {}
  explicit RawPeer(std::string_view hostPort);

  // Both are false when the other end has gone.
  bool Send(const RawFrame& frame) { return SendBytes(frame.Bytes()); }
  bool SendBytes(std::string_view bytes) { return socket_->Write(bytes).has_value(); }
  // None at the connection's end.
  std::optional<RawFrame> Receive();

  // As the end that dialled, and as the one that accepted.
  bool Handshake(const std::string& announced = "0.0.0.0:0");
  void AnswerHandshake(const std::string& announced = "0.0.0.0:0");

  // The third argument of the next answer; else an error frame's Summary, or "closed".
  std::string ReceiveAnswer();
  // A ping and its answer, which shows that everything sent before has been taken up.
  bool Sync();

  const std::string& LocalAddr() const { return socket_->LocalAddr(); }

 private:
  SocketPtr socket_;
};

}  // namespace korvane
