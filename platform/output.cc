/*
 * Writes lines to the standard streams and ends the process. Log and panic text goes through
 * PrintErrorLine to printLine, which joins text and newline into a single Write. The stream's lock
 * is held until WriteAll has taken the last byte, so lines cannot mix.
 */
#include "platform/output.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "platform/fd.h"
#include "platform/guarded.h"
#include "platform/stack_dump.h"
#include "platform/wall_time.h"

namespace korvane {
namespace {

// A pipe keeps only short writes whole; the lock does it for the long ones.
class standardStream final : public Writer {
 public:
  explicit standardStream(int fd) : fd_(fd) {}

  Result<> Write(std::string_view bytes) override { return WriteAll(*fd_.Lock(), bytes); }

 private:
  Guarded<int> fd_;
};

}  // namespace

Writer& Stdout() {
  // Never destroyed, so threads still running during exit can go on printing.
  static auto& stream = *new standardStream(STDOUT_FILENO);
  return stream;
}

Writer& Stderr() {
  static auto& stream = *new standardStream(STDERR_FILENO);
  return stream;
}

void ClaimExit() {
  // Never unlocked: other threads block here until the process ends. It is recursive so that a
  // thread that has already claimed the exit can still pass through Exit.
  static auto& claim = *new std::recursive_mutex;
  claim.lock();
}

void Exit(int status) {
  ClaimExit();
  std::quick_exit(status);
}

void Panic(std::string_view message) {
  PrintErrorLine("panic: {}\n\n{}", message, CurrentStack());
  std::abort();
}

void detail::printLine(Writer& out, fmt::string_view format, fmt::format_args args) {
  (void)out.Write(fmt::vformat(format, args) + '\n');
}

void detail::log(fmt::string_view format, fmt::format_args args) {
  const CivilTime now = Time::Now().Civil();
  PrintErrorLine("{:04}/{:02}/{:02} {:02}:{:02}:{:02} {}", now.year, now.month, now.day, now.hour,
                 now.minute, now.second, fmt::vformat(format, args));
}

}  // namespace korvane
