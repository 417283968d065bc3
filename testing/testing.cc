/*
 * Gives tests a grip on their process and the system around it: polling, byte notation, figures
 * from /proc, and objects that change something for their lifetime. TempDir, ScopedTimeZone and
 * ThreadFamine undo in the destructor what the constructor did. The zone and the default stack
 * size belong to the whole process, so overlapping objects of one kind must end in reverse order.
 */
#include "testing/testing.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <thread>

namespace korvane {
namespace {

size_t exchangeDefaultStackSize(size_t size) {
  pthread_attr_t attributes;
  size_t previous = 0;
  pthread_getattr_default_np(&attributes);
  pthread_attr_getstacksize(&attributes, &previous);
  pthread_attr_setstacksize(&attributes, size);
  pthread_setattr_default_np(&attributes);
  pthread_attr_destroy(&attributes);
  return previous;
}

}  // namespace

bool IsRoot() { return geteuid() == 0; }

bool SkipsForbidden() { return std::getenv("KORVANE_NO_SKIPS") != nullptr; }

bool Eventually(const std::function<bool()>& condition) {
  const Instant deadline = After(Patience);
  // The condition is tried before the deadline is looked at, so it gets at least one chance, and
  // another after the last sleep.
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

std::string Hex(std::string_view notation) {
  std::string bytes;
  for (size_t at = 0; at < notation.size(); ++at) {
    if (notation[at] == '\'') {
      while (notation.at(++at) != '\'') bytes += notation[at];
    } else if (notation[at] != ' ' && notation[at] != '\n') {
      // at++ and the loop's own step together pass over both digits, so blanks belong between
      // pairs and not inside one.
      bytes += static_cast<char>(std::stoi(std::string(notation.substr(at++, 2)), nullptr, 16));
    }
  }
  return bytes;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ostringstream content;
  content << std::ifstream(path).rdbuf();
  return std::move(content).str();
}

uint64_t ProcFigure(int pid, std::string_view file, std::string_view label) {
  // The added newline lets a label on the first line match, while a longer label that merely ends
  // alike does not. For "Threads" the number is sought 7 + 2 characters on, and stoull skips the
  // blanks before it.
  const std::string content = '\n' + ReadFile(fmt::format("/proc/{}/{}", pid, file));
  return std::stoull(content.substr(content.find(fmt::format("\n{}:", label)) + label.size() + 2));
}

size_t CountSockets(std::string_view process) {
  size_t count = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(fmt::format("/proc/{}/fd", process))) {
    // A descriptor can close between the listing and this read; its path is then empty and is not
    // counted.
    std::error_code closedMeanwhile;
    count += std::filesystem::read_symlink(entry, closedMeanwhile).native().starts_with("socket:");
  }
  return count;
}

bool AnyThreadNamed(std::string_view prefix) {
  return std::ranges::any_of(std::filesystem::directory_iterator("/proc/self/task"),
                             [prefix](const auto& thread) {
                               // The kernel keeps 15 characters of a thread's name, so a longer
                               // prefix finds nothing.
                               return ReadFile(thread.path() / "comm").starts_with(prefix);
                             });
}

TempDir::TempDir() {
  std::string pattern = std::filesystem::temp_directory_path() / "korvane-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error(LastOsError("mkdtemp").Text());
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::Write(const std::filesystem::path& relative, std::string_view content) const {
  std::filesystem::create_directories((path_ / relative).parent_path());
  std::ofstream(path_ / relative) << content;
}

ScopedTimeZone::ScopedTimeZone(const char* rule) {
  // Copied, because setenv may overwrite what getenv points to.
  if (const char* current = std::getenv("TZ")) previous_ = current;
  setenv("TZ", rule, 1);
  tzset();
}

ScopedTimeZone::~ScopedTimeZone() {
  previous_ ? setenv("TZ", previous_->c_str(), 1) : unsetenv("TZ");
  tzset();
}

// A stack larger than the address space makes the real pthread_create fail, even for root.
ThreadFamine::ThreadFamine() : usualStackSize_(exchangeDefaultStackSize(size_t{1} << 60)) {}

ThreadFamine::~ThreadFamine() { exchangeDefaultStackSize(usualStackSize_); }

}  // namespace korvane
