#include "lib/netlink_messages.h"

#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <linux/taskstats.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/output.h"

namespace korvane {
namespace {

static_assert(std::endian::native == std::endian::little);

template <class Value>
struct request {
  nlmsghdr header;
  genlmsghdr generic;
  nlattr attribute;
  Value value;
};

template <class Value>
auto bytesOf(requestHeader from, uint8_t command, nlattr attribute, Value value) {
  constexpr uint32_t size = sizeof(request<Value>);
  return std::bit_cast<std::array<char, size>>(
      request<Value>{{size, from.family, NLM_F_REQUEST, from.sequence, from.sender},
                     {.cmd = command, .version = 1},
                     attribute,
                     value});
}

// The caller has checked that the bytes are there.
template <class T>
T load(std::string_view bytes, size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

void loadCounters(std::string_view bytes, size_t offset, auto&... counters) {
  ((counters = load<uint64_t>(bytes, offset), offset += 8), ...);
}

struct message {
  bool IsError() const { return type == NLMSG_ERROR; }
  int32_t ErrorCode() const { return payload.size() < 4 ? 0 : load<int32_t>(payload, 0); }

  uint16_t type = 0;
  std::string_view payload;
};

// `subject` and `requestName` name the request in error texts.
Result<message> onlyMessage(std::string_view datagram, std::string_view subject,
                            std::string_view requestName) {
  if (datagram.empty()) return Errorf("short read requesting {}: 0 bytes", subject);

  message last;
  size_t count = 0;
  for (; datagram.size() >= sizeof(nlmsghdr); ++count) {
    const auto header = load<nlmsghdr>(datagram, 0);
    const size_t size = header.nlmsg_len;
    if (size < sizeof header || size > datagram.size()) {
      return Errorf("netlink message of {} bytes in a reply of {}", size, datagram.size());
    }
    last = {header.nlmsg_type, datagram.substr(sizeof header, size - sizeof header)};
    datagram.remove_prefix(std::min<size_t>(NLMSG_ALIGN(size), datagram.size()));
  }
  if (count != 1) {
    return Errorf("got unexpected response size from get genl {} request: {}", requestName, count);
  }
  return last;
}

// The kernel pads names with NUL bytes.
std::string stringFromBytes(std::string_view bytes) {
  return std::string(bytes.substr(0, bytes.find('\0')));
}

std::string describe(const TaskStats& stats) {
  std::string text;
  records::ForEachField(stats, [&](size_t position, std::string_view name, const auto& value) {
    text += fmt::format("{}{}:{}", position == 0 ? '{' : ' ', name, value);
  });
  return text + '}';
}

}  // namespace

std::array<char, 36> familyRequest(requestHeader header) {
  return bytesOf(header, CTRL_CMD_GETFAMILY, {15, CTRL_ATTR_FAMILY_NAME},
                 std::array<char, 12>{TASKSTATS_GENL_NAME});
}

std::array<char, 28> taskstatsRequest(requestHeader header, int pid) {
  return bytesOf(header, TASKSTATS_CMD_GET, {8, TASKSTATS_CMD_ATTR_PID}, pid);
}

bool answersAnother(std::string_view datagram, uint32_t sequence) {
  return datagram.size() >= sizeof(nlmsghdr) && load<nlmsghdr>(datagram, 0).nlmsg_seq != sequence;
}

Result<uint16_t> parseFamilyReply(std::string_view datagram) {
  const message reply = TRY(onlyMessage(datagram, "genl family name", "family"));
  if (reply.IsError()) {
    return Errorf("Netlink error code {} getting TASKSTATS family id", reply.ErrorCode());
  }

  const auto at = [&reply](unsigned position) -> Result<uint16_t> {
    const size_t offset = position % 65536;
    if (offset + 2 > reply.payload.size()) return Error("genl family reply is too short");
    return load<uint16_t>(reply.payload, offset);
  };
  // The id is the second attribute, behind the family's name and its padding.
  const unsigned nameLength = TRY(at(4));
  const uint16_t attribute = TRY(at(nameLength + 8));
  const uint16_t id = TRY(at(nameLength + 10));
  if (attribute != CTRL_ATTR_FAMILY_ID) {
    return Errorf("Netlink error: got unexpected genl attribute: {}", attribute);
  }
  return id;
}

Result<TaskReading> parseTaskstatsReply(std::string_view datagram, int pid) {
  const message reply = TRY(onlyMessage(datagram, "taskstats info", "taskstats"));
  if (reply.IsError()) {
    if (reply.ErrorCode() == -EPERM) return errNoPermission;
    return Errorf("Netlink error code {} getting taskstats for {}", reply.ErrorCode(), pid);
  }

  // The kernel's record only ever grows at its end, so fixed positions hold for every version.
  const std::string_view payload = reply.payload;
  if (payload.size() < 348) {
    return Errorf("taskstats reply of {} bytes is too short", payload.size());
  }

  TaskStats s{.Capturetime = Time::Now()};
  loadCounters(payload, 36, s.Cpudelaycount, s.Cpudelaytotal, s.Blkiodelaycount, s.Blkiodelaytotal,
               s.Swapindelaycount, s.Swapindelaytotal);
  const auto attributePid = load<uint32_t>(payload, 12);
  const auto recordPid = load<uint32_t>(payload, 148);
  if (recordPid != attributePid) {
    PrintLine("read value for unexpected pid {} != {} {}", recordPid, attributePid, describe(s));
  }
  loadCounters(payload, 188, s.Minflt, s.Majflt);
  loadCounters(payload, 236, s.Readchar, s.Writechar, s.Readsyscalls, s.Writesyscalls, s.Readbytes,
               s.Writebytes, s.Cancelledwritebytes, s.Nvcsw, s.Nivcsw);
  loadCounters(payload, 332, s.Freepagesdelaycount, s.Freepagesdelaytotal);
  return TaskReading{s, stringFromBytes(payload.substr(100, 32))};
}

}  // namespace korvane
