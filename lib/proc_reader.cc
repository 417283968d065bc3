/*
 * Turns the text of stat files into records. For a process, `ProcStatsReader` reads the file,
 * `procPidStatSplit` cuts its line into parts, and `parseProcStats` takes fields by position; a
 * process that fails any step is skipped. `SystemStatsReader` instead goes line by line, and one
 * malformed line fails the whole read. Both paths convert numbers through `parseFrom`, where the
 * type of the field decides whether a sign is allowed.
 */
#include "lib/proc_reader.h"

#include <utility>

#include "lib/parse.h"
#include "platform/decimal.h"

namespace korvane {
namespace {

// Leaves `field` as it was when there is no value.
template <class T>
bool store(std::optional<T> parsed, T& field) {
  if (parsed) field = *parsed;
  return parsed.has_value();
}

bool parse(std::string_view text, uint64_t& field) { return store(ReadUInt(text), field); }
bool parse(std::string_view text, int64_t& field) { return store(ReadInt(text), field); }

// Parses consecutive parts, beginning at `first`, into `fields`.
bool parseFrom(const auto& parts, size_t first, auto&... fields) {
  // Checked before any part is touched. After that, parsing stops at the first bad part, with the
  // fields before it already set.
  if (first + sizeof...(fields) > parts.size()) return false;
  return (parse(parts[first++], fields) && ...);
}

// Lines with other labels, "cpu0" among them, count as well formed and are ignored.
bool parseSystemLine(const std::vector<std::string_view>& parts, SystemStats& s) {
  const std::string_view label = parts[0];
  if (label == "ctxt") return parseFrom(parts, 1, s.Ctxt);
  if (label == "processes") return parseFrom(parts, 1, s.ProcsTotal);
  if (label == "procs_running") return parseFrom(parts, 1, s.ProcsRunning);
  if (label == "procs_blocked") return parseFrom(parts, 1, s.ProcsBlocked);
  if (label != "cpu") return true;

  // Two blanks follow this label, so part 1 is empty.
  s.CaptureTime = Time::Now();
  // Ten values make 12 parts with the label and the empty part. With nine or eleven values,
  // GuestNice stays zero.
  return parseFrom(parts, 2, s.Usr, s.Nice, s.Sys, s.Idle, s.Iowait, s.Irq, s.Softirq, s.Steal,
                   s.Guest) &&
         (parts.size() != 12 || parseFrom(parts, 11, s.GuestNice));
}

}  // namespace

splitParts procPidStatSplit(std::string_view line) {
  line = trimSpace(line);
  splitParts parts;
  const char* at = line.begin();
  for (std::string_view& part : parts) {
    while (at != line.end() && *at == ' ') ++at;
    if (at == line.end()) break;

    const char* end = at;
    if (*at == '(') {
      // The command name may hold anything, so it runs to the last ")" of the line.
      const std::string_view rest(at, line.end());
      const size_t closing = rest.rfind(')');
      // A `closing` of 1 is an empty name, "()". Stopping here leaves the later parts empty, which
      // `parseProcStats` then refuses as numbers.
      if (closing == std::string_view::npos || closing < 2) break;
      // If something other than a blank follows the parenthesis, as in "(a)b S 3", the part
      // swallows the rest of the line, and the record is refused too.
      end = rest.substr(closing).starts_with(") ") ? at + closing + 1 : line.end();
    } else {
      while (end != line.end() && *end != ' ') ++end;
    }
    // The part runs from the old `at` to `end`, and `at` moves on to `end` in the same step.
    part = {std::exchange(at, end), end};
  }
  return parts;
}

std::optional<ProcStats> parseProcStats(std::string_view content) {
  content = trimSpace(content);
  // Only the first line counts, so a name with a newline in it loses its closing parenthesis and
  // is refused.
  const splitParts parts = procPidStatSplit(content.substr(0, content.find('\n')));

  ProcStats p{
      .CaptureTime = Time::Now(), .Comm = StripSpecial(parts[1]), .State = std::string(parts[2])};
  // Positions count from 0, one less than in proc(5). The array always has 52 parts, so a line
  // that is too short fails on an empty part, not on the bounds.
  const bool parsed = parseFrom(parts, 0, p.Pid) &&
                      parseFrom(parts, 3, p.Ppid, p.Pgrp, p.Session, p.Ttynr, p.Tpgid, p.Flags,
                                p.Minflt, p.Cminflt, p.Majflt, p.Cmajflt, p.Utime, p.Stime,
                                p.Cutime, p.Cstime, p.Priority, p.Nice, p.Numthreads) &&
                      parseFrom(parts, 21, p.Starttime, p.Vsize, p.Rss, p.Rsslim) &&
                      parseFrom(parts, 38, p.Processor, p.Rtpriority, p.Policy,
                                p.Delayacctblkioticks, p.Guesttime, p.Cguesttime);
  return parsed ? std::optional(std::move(p)) : std::nullopt;
}

ProcStatsMap ProcStatsReader(ProcFs& proc, const Pidlist& pids, ProcessNames& cmdNames) {
  ProcStatsMap table;
  table.reserve(pids.size());
  for (const int pid : pids) {
    const Result<std::string_view> content = proc.ReadStat(pid);
    if (!content) continue;  // most likely it has just exited
    if (std::optional<ProcStats> stats = parseProcStats(*content)) {
      // Must come before the move below, which takes Comm away.
      cmdNames.updateCmdline(pid, stats->Comm);
      table.emplace(pid, std::move(*stats));
    }
  }
  return table;
}

Result<SystemStats> SystemStatsReader(ProcFs& proc) {
  const std::string path = proc.StatsPath();
  const auto lines = proc.ReadFileLines(path);
  if (!lines) return Errorf("reading {}: {}", path, lines.error());
  // Even an empty file yields one line, so one line is taken as empty, whatever it holds.
  if (lines->size() <= 1) return Errorf("reading {}: empty file read", path);

  SystemStats stats;
  for (const std::string& line : *lines) {
    if (!parseSystemLine(split(trimSpace(line), ' '), stats)) {
      return Errorf("reading {}: malformed line {}", path, Quote(line));
    }
  }
  return stats;
}

}  // namespace korvane
