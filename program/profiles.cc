#include "program/profiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>

#include <gperftools/heap-profiler.h>
#include <gperftools/profiler.h>

#include "platform/fd.h"

namespace korvane {
namespace {

Result<Fd> create(const std::string& path) {
  const std::string operation = "open " + path;
  Fd file(RetryInterrupted(
      [&] { return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); }));
  if (!file) return LastOsError(operation);
  return file;
}

#ifdef KORVANE_TCMALLOC

// Left to itself the heap profiler chatters on standard error and writes a file for every gigabyte
// allocated. It can be told otherwise only through the environment, which it reads before main.
Result<> startHeapProfiler(char** argv) {
  bool restart = false;
  for (const auto& [name, value] : {std::pair{"HEAP_PROFILE_ALLOCATION_INTERVAL", "0"},
                                    {"HEAP_PROFILE_INUSE_INTERVAL", "0"},
                                    {"PERFTOOLS_VERBOSE", "-1"}}) {
    if (std::getenv(name) == nullptr) restart |= setenv(name, value, 0) == 0;
  }
  if (restart) {
    std::error_code ignored;  // an empty path fails below
    execv(std::filesystem::read_symlink("/proc/self/exe", ignored).c_str(), argv);
    return LastOsError("restart for heap profiling");
  }
  HeapProfilerStart("korvane");
  return {};
}

std::string heapProfile() {
  const std::unique_ptr<char, void (*)(void*)> text(GetHeapProfile(), std::free);
  return text.get();
}

#else

Result<> startHeapProfiler(char**) {
  return Error("a build with a sanitizer cannot profile its heap");
}
std::string heapProfile() { return ""; }

#endif

}  // namespace

void ProfilePaths::Declare(FlagSet& flags) {
  flags.Declare("cpuprofile", &cpuprofile, "write cpu profile to file");
  flags.Declare("memprofile", &memprofile, "write memory profile to this file");
}

Result<> StartProfiles(const ProfilePaths& paths, char** argv) {
  if (!paths.memprofile.empty()) TRY(startHeapProfiler(argv));
  if (paths.cpuprofile.empty()) return {};

  TRY(create(paths.cpuprofile));  // the profiler would not say why it failed
  if (ProfilerStart(paths.cpuprofile.c_str()) == 0)
    return Error("could not start the CPU profiler");
  std::at_quick_exit(ProfilerStop);
  return {};
}

Result<> WriteHeapProfile(const std::string& path) {
  Fd file = TRY(create(path));
  Result<> written = WriteAll(file.Get(), heapProfile());
  if (written) written = file.Close();
  if (!written) return Errorf("heap profile {}: {}", path, written.error());
  return {};
}

}  // namespace korvane
