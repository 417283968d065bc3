#pragma once

// The bytes of the two generic-netlink requests that the agent makes, and of their replies.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/task_stats.h"
#include "platform/result.h"

namespace korvane {

inline constexpr Sentinel errNoPermission{"no permission"};

struct requestHeader {
  uint16_t family;
  uint32_t sequence;
  uint32_t sender;
};

std::array<char, 36> familyRequest(requestHeader header);
std::array<char, 28> taskstatsRequest(requestHeader header, int pid);

// Whether a datagram answers some other request than this one.
bool answersAnother(std::string_view datagram, uint32_t sequence);

// The id of the taskstats family.
Result<uint16_t> parseFamilyReply(std::string_view datagram);

struct TaskReading {
  TaskStats stats;
  std::string comm;
};

// `pid`, the process asked for, serves only in error texts. Prints a warning when the reply
// disagrees with itself about which process it describes.
Result<TaskReading> parseTaskstatsReply(std::string_view datagram, int pid);

}  // namespace korvane
