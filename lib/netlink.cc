#include "lib/netlink.h"

#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/output.h"

namespace korvane {
namespace {

// Sending to it reaches the kernel; binding to it has the kernel choose our port.
constexpr sockaddr_nl kernel{.nl_family = AF_NETLINK};

const sockaddr* kernelAddress() { return reinterpret_cast<const sockaddr*>(&kernel); }

Result<NLConn> openConnection() {
  Fd fd(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_GENERIC));
  if (!fd) return LastOsError("socket");
  if (bind(fd.Get(), kernelAddress(), sizeof kernel) != 0) return LastOsError("bind");
  return NLConn::Over(std::move(fd));
}

}  // namespace

NLConn::NLConn(Fd socket) : fd_(std::move(socket)), pid_(getpid()) {}

Result<NLConn> NLConn::Over(Fd socket) {
  NLConn conn(std::move(socket));
  conn.genlFamily_ = TRY(conn.getGenlFamily());
  return conn;
}

Result<TaskReading> NLConn::TaskStatsLookupPid(int pid) {
  TRY(sendGetTaskstatsMessage(pid));
  return readGetTaskstatsMessage(pid);
}

Result<std::string_view> NLConn::Read() {
  const ssize_t size = RetryInterrupted(
      [&] { return recvfrom(fd_.Get(), readBuf_.data(), readBuf_.size(), 0, nullptr, nullptr); });
  if (size < 0) return LastOsError("recvfrom");
  return std::string_view(readBuf_.data(), size);
}

Result<size_t> NLConn::Write(std::span<const char> datagram) {
  const ssize_t sent = RetryInterrupted([&] {
    return sendto(fd_.Get(), datagram.data(), datagram.size(), MSG_NOSIGNAL, kernelAddress(),
                  sizeof kernel);
  });
  if (sent < 0) return LastOsError("sendto");
  return datagram.size();
}

std::string NLConn::String() const {
  return fmt::format("fd={} family={} genlFamily={} pid={}", fd_.Get(), GENL_ID_CTRL, genlFamily_,
                     pid_);
}

Result<uint16_t> NLConn::getGenlFamily() {
  TRY(sendGetFamilyCmdMessage());
  return readGetFamilyMessage();
}

Result<> NLConn::sendGetFamilyCmdMessage() {
  TRY(Write(familyRequest(nextHeader(GENL_ID_CTRL))));
  return {};
}

Result<uint16_t> NLConn::readGetFamilyMessage() { return parseFamilyReply(TRY(readReply())); }

Result<> NLConn::sendGetTaskstatsMessage(int pid) {
  TRY(Write(taskstatsRequest(nextHeader(genlFamily_), pid)));
  return {};
}

Result<TaskReading> NLConn::readGetTaskstatsMessage(int pid) {
  Result<TaskReading> reading = parseTaskstatsReply(TRY(readReply()), pid);
  if (!reading && reading.error() == errNoPermission) Fatal("{}", reading.error());
  return reading;
}

requestHeader NLConn::nextHeader(uint16_t family) { return {family, ++globalSeq_, pid_}; }

// A failed receive can leave its reply queued. Taken for the next request's, it would put every
// later record under the wrong process.
Result<std::string_view> NLConn::readReply() {
  for (;;) {
    const std::string_view datagram = TRY(Read());
    if (!answersAnother(datagram, globalSeq_)) return datagram;
  }
}

NLConn NLInit() { return OrFatal(openConnection()); }

TaskStatsMap TaskStatsReader(NLConn& conn, const Pidlist& pids, ProcessNames& cmdNames) {
  TaskStatsMap table;
  table.reserve(pids.size());
  for (const int pid : pids) {
    if (const Result<TaskReading> reading = conn.TaskStatsLookupPid(pid)) {
      table.emplace(pid, reading->stats);
      cmdNames.updateCmdline(pid, reading->comm);
    }
  }
  return table;
}

}  // namespace korvane
