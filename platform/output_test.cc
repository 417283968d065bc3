/*
 * Checks that long lines from concurrent threads reach a pipe unmixed, and that Fatal logs its
 * message and exits with status 1. The first test puts a pipe in place of standard output, so the
 * usual descriptor is saved beforehand and put back once the writers are done.
 */
#include "platform/output.h"

#include <unistd.h>

#include <array>
#include <thread>
#include <vector>

#include "platform/fd.h"
#include "testing/testing.h"

namespace korvane {
namespace {

TEST(Output, LongLinesFromManyThreadsStayWholeInAPipe) {
  constexpr size_t length = 100'000;  // more than a pipe holds
  constexpr size_t writers = 8;
  std::array<int, 2> ends{};
  ASSERT_EQ(pipe(ends.data()), 0);
  const Fd readEnd(ends[0]), writeEnd(ends[1]), usualOutput(dup(STDOUT_FILENO));

  std::string received(writers * (length + 1), '\0');
  dup2(writeEnd.Get(), STDOUT_FILENO);
  {
    std::vector<std::jthread> threads;
    for (const char letter : std::string_view("abcdefgh", writers)) {
      threads.emplace_back([letter] { PrintLine("{}", std::string(length, letter)); });
    }
    // Must empty the pipe before the scope ends: the writers block while it is full, and the
    // jthreads join there.
    for (size_t filled = 0; filled < received.size();) {
      filled += read(readEnd.Get(), &received[filled], received.size() - filled);
    }
  }
  dup2(usualOutput.Get(), STDOUT_FILENO);

  for (size_t at = 0; at < received.size(); at += length + 1) {
    // Each line repeats one letter, so the first different character must be its newline: the line
    // at 0 ends at 100000, and the next starts at 100001.
    EXPECT_EQ(received.find_first_not_of(received[at], at), at + length);
  }
}

TEST(Output, FatalLogsAndExitsWithOne) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(Fatal("lost {}", "100%s {}"), testing::ExitedWithCode(1),
              "^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} lost 100%s \\{\\}\n$");
}

}  // namespace
}  // namespace korvane
