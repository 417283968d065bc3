#include "lib/netlink.h"

#include <sys/socket.h>
#include <unistd.h>

#include "lib/testing/names.h"
#include "testing/testing.h"

namespace korvane {
namespace {

template <class T>
std::string bytesOf(T value) {
  return {reinterpret_cast<const char*>(&value), sizeof value};
}

std::string message(uint16_t type, uint32_t sequence, const std::string& payload) {
  return bytesOf(static_cast<uint32_t>(16 + payload.size())) + bytesOf(type) + Hex("0000") +
         bytesOf(sequence) + Hex("00000000") + payload;
}

std::string errorReply(uint32_t sequence, int32_t code) {
  return message(2, sequence, bytesOf(code));
}

const std::string familyPayload = Hex("01020000 0e00 0200 'TASKSTATS' 00 0000 0600 0100 1f00 0000");

// Every counter holds its own offset.
std::string statsPayload(uint32_t attributePid, uint32_t recordPid) {
  std::string payload(4, '\0');
  while (payload.size() < 348) payload += bytesOf(uint64_t{payload.size()});
  payload.replace(12, 4, bytesOf(attributePid));
  payload.replace(148, 4, bytesOf(recordPid));
  return payload.replace(100, 8, Hex("'[task]' 00 'x'"));
}

// The kernel's end of a socket pair. A reply that was not queued makes the receive fail.
class Netlink : public testing::Test {
 protected:
  Netlink() {
    std::array<int, 2> ends{};
    socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK, 0, ends.data());
    kernel = Fd(ends[0]);
    queue(message(16, 1, familyPayload));
    conn = Must(NLConn::Over(Fd(ends[1])));
  }

  void queue(const std::string& reply) const { Must(WriteAll(kernel.Get(), reply)); }

  std::string nextRequest() const {
    std::string request(100, '\0');
    request.resize(read(kernel.Get(), request.data(), request.size()));
    return request;
  }

  Fd kernel;
  std::optional<NLConn> conn;
};

TEST_F(Netlink, RequestsAndRepliesHaveTheirExactLayout) {
  const std::string self = bytesOf(getpid());
  EXPECT_EQ(nextRequest(), Hex("24000000 1000 0100 01000000") + self +
                               Hex("03 01 0000 0f00 0200 'TASKSTATS' 000000"));
  EXPECT_THAT(conn->String(),
              testing::EndsWith(fmt::format(" family=16 genlFamily=31 pid={}", getpid())));

  queue(message(31, 2, statsPayload(258, 258)));
  const auto [stats, comm] = Must(conn->TaskStatsLookupPid(258));
  EXPECT_EQ(nextRequest(),
            Hex("1c000000 1f00 0100 02000000") + self + Hex("01 01 0000 0800 0100 02010000"));
  EXPECT_EQ(stats, (TaskStats{stats.Capturetime,
                              36,
                              44,
                              52,
                              60,
                              68,
                              76,
                              188,
                              196,
                              236,
                              244,
                              252,
                              260,
                              268,
                              276,
                              284,
                              292,
                              300,
                              332,
                              340}));
  EXPECT_EQ(comm, "[task]");

  Must(conn->Close());
  EXPECT_EQ(ErrorOf(conn->TaskStatsLookupPid(1)).Text(), "sendto: Bad file descriptor");
}

TEST_F(Netlink, ALateReplyIsNotTakenForTheNextProcess) {
  EXPECT_THAT(ErrorOf(conn->TaskStatsLookupPid(10)).Text(), testing::StartsWith("recvfrom: "));
  queue(message(31, 2, statsPayload(10, 10)));
  queue(errorReply(3, -ESRCH));
  queue(message(31, 4, statsPayload(12, 12)));

  ProcessNames names(ProcFs("/nowhere"));
  const TaskStatsMap table = TaskStatsReader(*conn, {11, 12}, names);
  EXPECT_EQ(table.Find(11), nullptr);
  EXPECT_NE(table.Find(12), nullptr);
  EXPECT_EQ(CopyOf(names.Snapshot()), (CmdlineMap{{{12, {{}, "[task]"}}}}));
}

TEST_F(Netlink, LackOfPermissionEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  queue(errorReply(2, -EPERM));
  EXPECT_EXIT((void)conn->TaskStatsLookupPid(1), testing::ExitedWithCode(1), " no permission\n");
}

TEST(NetlinkReplies, DisagreeingPidsAreReportedAndTheRecordKept) {
  const ScopedTimeZone zone("UTC0");
  testing::internal::CaptureStdout();
  const TaskStats stats = Must(parseTaskstatsReply(message(31, 2, statsPayload(5, 6)), 7)).stats;
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "read value for unexpected pid 6 != 5 {Capturetime:" + stats.Capturetime.String() +
                " Cpudelaycount:36 Cpudelaytotal:44 Blkiodelaycount:52 Blkiodelaytotal:60"
                " Swapindelaycount:68 Swapindelaytotal:76 Minflt:0 Majflt:0 Readchar:0 Writechar:0"
                " Readsyscalls:0 Writesyscalls:0 Readbytes:0 Writebytes:0 Cancelledwritebytes:0"
                " Nvcsw:0 Nivcsw:0 Freepagesdelaycount:0 Freepagesdelaytotal:0}\n");
  EXPECT_EQ(stats.Nivcsw, 300U);
}

TEST(NetlinkReplies, BadOnesAreExplained) {
  const auto family = [](const std::string& reply) {
    return ErrorOf(parseFamilyReply(reply)).Text();
  };
  const auto stats = [](const std::string& reply) {
    return ErrorOf(parseTaskstatsReply(reply, 9)).Text();
  };
  const std::string error = errorReply(1, -3);
  const std::pair<std::string, std::string> cases[] = {
      {family(""), "short read requesting genl family name: 0 bytes"},
      {family("stub"), "got unexpected response size from get genl family request: 0"},
      {family(error), "Netlink error code -3 getting TASKSTATS family id"},
      {family(message(16, 1, familyPayload.substr(0, 25))), "genl family reply is too short"},
      {family(message(16, 1, std::string(familyPayload).replace(22, 1, "\7"))),
       "Netlink error: got unexpected genl attribute: 7"},
      {stats(""), "short read requesting taskstats info: 0 bytes"},
      {stats(error + error), "got unexpected response size from get genl taskstats request: 2"},
      {stats(error), "Netlink error code -3 getting taskstats for 9"},
      {stats(message(2, 1, "")), "Netlink error code 0 getting taskstats for 9"},
      {stats(error.substr(0, 19)), "netlink message of 20 bytes in a reply of 19"},
      {stats(std::string(16, '\0')), "netlink message of 0 bytes in a reply of 16"},
      {stats(message(31, 1, std::string(347, '\0'))), "taskstats reply of 347 bytes is too short"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(text, expected);
}

}  // namespace
}  // namespace korvane
