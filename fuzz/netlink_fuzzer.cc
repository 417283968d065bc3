// A netlink datagram, as the reply to either request.

#include "fuzz/fuzz.h"
#include "lib/netlink_messages.h"

void Fuzz(std::string_view input) {
  using namespace korvane;
  answersAnother(input, 1);
  (void)parseFamilyReply(input);
  if (const Result<TaskReading> reading = parseTaskstatsReply(input, 1)) {
    Require(reading->comm.size() <= 32);
  }
}
