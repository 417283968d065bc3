/*
 * Tests the stat readers and ProcFs against small trees in temporary directories, and in two
 * places against the real /proc. `statLine` builds a process line whose numbers equal their
 * positions, so a field taken from the wrong place shows up as a wrong number. `readSystem` does
 * the same service for the machine-wide file by writing its content and reading it back.
 */
#include "lib/proc_reader.h"

#include "lib/testing/names.h"
#include "testing/testing.h"

namespace korvane {
namespace {

using testing::HasSubstr;

// Every number is its own position, but for the negative one at 7.
std::string statLine(std::string_view name, int parts = 52, std::string_view ppid = "3") {
  // Positions 0 to 7 are written out and the loop adds the rest, so `parts` is the total: 43 ends
  // the line with 42. The "+6" shows that a signed field accepts a plus sign.
  std::string line = fmt::format("100 {} S {} 4 5 +6 -1", name, ppid);
  for (int position = 8; position < parts; ++position) line += fmt::format(" {}", position);
  return line + '\n';
}

TEST(ProcStats, TakesEachFieldFromItsPosition) {
  // 60 parts are more than the splitter keeps, and the surplus must do no harm. The name holds
  // blanks and inner parentheses, so only the last ")" can end it.
  const ProcStats read = parseProcStats(statLine("(my (odd) [name])", 60)).value();
  // The capture time can't be foreseen, so it is copied from the result here and checked by itself
  // below.
  EXPECT_EQ(read, (ProcStats{read.CaptureTime,
                             100,
                             "my odd name",
                             "S",
                             3,
                             4,
                             5,
                             6,
                             -1,
                             8,
                             9,
                             10,
                             11,
                             12,
                             13,
                             14,
                             15,
                             16,
                             17,
                             18,
                             19,
                             21,
                             22,
                             23,
                             24,
                             38,
                             39,
                             40,
                             41,
                             42,
                             43}));
  EXPECT_LT(Time::Now() - read.CaptureTime, Patience);

  std::string sent;
  // Pins the names and the order in which an encoder visits the fields. The first, the capture
  // time, gives its name only.
  records::ForEachField(read, [&](size_t position, std::string_view name, const auto& value) {
    sent += position == 0 ? std::string(name) : fmt::format(" {}:{}", name, value);
  });
  EXPECT_EQ(
      sent,
      "CaptureTime Pid:100 Comm:my odd name State:S Ppid:3 Pgrp:4 Session:5 Ttynr:6 Tpgid:-1 "
      "Flags:8 Minflt:9 Cminflt:10 Majflt:11 Cmajflt:12 Utime:13 Stime:14 Cutime:15 Cstime:16 "
      "Priority:17 Nice:18 Numthreads:19 Starttime:21 Vsize:22 Rss:23 Rsslim:24 Processor:38 "
      "Rtpriority:39 Policy:40 Delayacctblkioticks:41 Guesttime:42 Cguesttime:43");
}

TEST(ProcStats, ABadProcessIsLeftOutAndThePassGoesOn) {
  // In turn: an empty name, one never closed, one cut by a newline, one with no blank after it, a
  // line without position 43, a sign on an unsigned field, 2^64, which is one too large, and no
  // content. The last has exactly the 44 parts needed.
  const std::string files[] = {
      statLine("()"),
      statLine("(open"),
      statLine("(two\nlines)"),
      statLine("(a)b"),
      statLine("(short)", 43),
      statLine("(sign)", 52, "-3"),
      statLine("(big)", 52, "18446744073709551616"),
      "",
      statLine("(good)", 44),
  };
  const TempDir root;
  Pidlist pids = {999};  // gone since the listing
  for (const std::string& file : files) {
    // The list already holds 999, so its size gives the ids 1 to 9, and the good file is 9.
    pids.push_back(static_cast<int>(pids.size()));
    root.Write(fmt::format("{}/stat", pids.back()), file);
  }

  ProcFs proc(root.Path());
  ProcessNames names(ProcFs(root.Path()));
  const ProcStatsMap table = ProcStatsReader(proc, pids, names);
  ASSERT_EQ(table.size(), 1U);
  EXPECT_EQ(table.begin()->first, pids.back());
  // A refused process gets no name either. There is no cmdline file under the root, so the good
  // one keeps the short name from its stat line.
  EXPECT_EQ(CopyOf(names.Snapshot()), (CmdlineMap{{{pids.back(), {{}, "good"}}}}));
}

TEST(ProcFs, ReadsALongFileToItsEnd) {
  const TempDir root;
  // Longer than two buffers of 8192, and each read ends in a newline, so a reader that stopped at
  // any newline would return too little.
  const std::string lines(20'000, '\n');
  root.Write("1/stat", lines);
  ProcFs proc(root.Path());
  EXPECT_EQ(Must(proc.ReadStat(1)).size(), lines.size());

  // The kernel hands this one out in short pieces, each of which ends a line.
  const std::string_view maps = Must(proc.ReadSmallFile("/proc/self/smaps"));
  EXPECT_TRUE(maps.contains("[stack]"));
}

TEST(GetPidList, LimitCountsEveryEntry) {
  const TempDir root;
  for (const char* name : {"7", "self", "42", "7up"}) root.Write(name, "");
  const ProcFs proc(root.Path());
  // Old entries that must be gone after each call.
  Pidlist pids = {1, 2, 3, 4, 5};
  // Zero and -1 mean no limit. With 4, both ids are sure to be found only because "." and ".." are
  // not counted.
  for (const int limit : {0, -1, 4}) {
    proc.GetPidList(pids, limit);
    EXPECT_THAT(pids, testing::UnorderedElementsAre(7, 42));
  }

  // The kernel lists its own files before the processes.
  ProcFs().GetPidList(pids, 5);
  EXPECT_THAT(pids, testing::IsEmpty());

  // Runs the child from a fresh start of the test program, as forking is unreliable once a process
  // has several threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ProcFs("/nowhere").GetPidList(pids, 0), testing::ExitedWithCode(1),
              "Open dir /nowhere:");
}

// The directory is removed on return, which is fine because the record holds no views into the
// file.
Result<SystemStats> readSystem(std::string_view content) {
  const TempDir root;
  root.Write("stat", content);
  ProcFs proc(root.Path());
  return SystemStatsReader(proc);
}

TEST(SystemStats, ReadsTheAggregateLines) {
  // The nines and the other labels must leave no trace in the record.
  const SystemStats read = Must(
      readSystem("cpu  1 2 3 4 5 6 7 8 9 10\ncpu0 9 9 9 9 9 9 9 9 9 9\nintr 1 2\nctxt 11\nbtime 5\n"
                 "processes 12\nprocs_running 13\nprocs_blocked 14\n"));
  EXPECT_EQ(read, (SystemStats{read.CaptureTime, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}));
  EXPECT_FALSE(read.CaptureTime.IsZero());

  // The closing "x" line is ignored, but without it the file would have one line and be refused as
  // empty.
  for (const char* notTenValues :
       {"cpu  1 2 3 4 5 6 7 8 9\nx", "cpu  1 2 3 4 5 6 7 8 9 10 11\nx"}) {
    const SystemStats other = Must(readSystem(notTenValues));
    EXPECT_EQ(other, (SystemStats{other.CaptureTime, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  }
}

TEST(SystemStats, RefusesAMalformedFile) {
  // The second case is a good line, refused only for being alone. The third has eight values where
  // nine are needed, the fourth a label without a value.
  for (const auto& [content, reason] : {std::pair{"", "/stat: empty file read"},
                                        {"cpu  1 2 3 4 5 6 7 8 9 10\n", "/stat: empty file read"},
                                        {"cpu  1 2 3 4 5 6 7 8\nx", "malformed"},
                                        {"x\nctxt", "malformed"},
                                        {"x\nprocesses -1", "malformed"}}) {
    EXPECT_THAT(ErrorOf(readSystem(content)).Text(), HasSubstr(reason));
  }
  ProcFs absent("/nowhere");
  EXPECT_THAT(ErrorOf(SystemStatsReader(absent)).Text(), HasSubstr("reading /nowhere/stat: "));
}

}  // namespace
}  // namespace korvane
