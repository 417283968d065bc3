#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "lib/netlink_messages.h"
#include "lib/proc_fs.h"
#include "lib/process_names.h"
#include "platform/fd.h"

namespace korvane {

// A generic-netlink socket to the kernel's taskstats family. For one thread at a time.
class NLConn {
 public:
  // Resolves the family over a socket that is already bound.
  static Result<NLConn> Over(Fd socket);

  // Ends the process when the kernel refuses for lack of permission: no other lookup would work.
  Result<TaskReading> TaskStatsLookupPid(int pid);

  // One datagram, valid until the next Read.
  Result<std::string_view> Read();
  Result<size_t> Write(std::span<const char> datagram);
  Result<> Close() { return fd_.Close(); }
  std::string String() const;

 private:
  explicit NLConn(Fd socket);

  Result<uint16_t> getGenlFamily();
  Result<> sendGetFamilyCmdMessage();
  Result<uint16_t> readGetFamilyMessage();
  Result<> sendGetTaskstatsMessage(int pid);
  Result<TaskReading> readGetTaskstatsMessage(int pid);

  requestHeader nextHeader(uint16_t family);
  Result<std::string_view> readReply();

  Fd fd_;
  uint16_t genlFamily_ = 0;
  uint32_t pid_;
  uint32_t globalSeq_ = 0;
  std::array<char, 4096> readBuf_{};
};

// Opens the connection, or ends the process.
NLConn NLInit();

// A record for each process whose lookup succeeds. Names those that still have no name.
TaskStatsMap TaskStatsReader(NLConn& conn, const Pidlist& pids, ProcessNames& cmdNames);

}  // namespace korvane
