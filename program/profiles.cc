#include "program/profiles.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>

#include <gperftools/heap-profiler.h>
#include <gperftools/profiler.h>

#include "platform/fd.h"
#include "platform/output.h"

namespace korvane {
namespace {

Result<Fd> create(const std::string& path) {
  const std::string operation = "open " + path;
  Fd file(RetryInterrupted(
      [&] { return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666); }));
  if (!file) return LastOsError(operation);
  return file;
}

Result<> fill(Fd file, const std::string& path, std::string_view profile) {
  Result<> written = WriteAll(file.Get(), profile);
  if (written) written = file.Close();
  if (!written) return Errorf("profile {}: {}", path, written.error());
  return {};
}

// The profiler aborts the process when a write fails. So it writes to memory, and we to the disk.
struct cpuProfile {
  std::string MemoryPath() const { return fmt::format("/proc/self/fd/{}", memory.Get()); }

  std::string path;
  Fd file;
  Fd memory;
};

cpuProfile* runningCpuProfile = nullptr;  // an exit handler takes no arguments

void finishCpuProfile() {
  // The profiler's closing remark goes into this buffer, which nothing will flush.
  static std::array<char, 1024> unflushed;
  std::setvbuf(stderr, unflushed.data(), _IOFBF, unflushed.size());
  ProfilerStop();

  cpuProfile& profile = *runningCpuProfile;
  std::ostringstream bytes;
  bytes << std::ifstream(profile.MemoryPath()).rdbuf();
  if (const Result<> written = fill(std::move(profile.file), profile.path, bytes.view());
      !written) {
    Log("{}", written.error());
    std::_Exit(1);
  }
}

Result<> startCpuProfiler(const std::string& path) {
  Fd file = TRY(create(path));
  runningCpuProfile =
      new cpuProfile{path, std::move(file), Fd(memfd_create("cpu-profile", MFD_CLOEXEC))};
  if (ProfilerStart(runningCpuProfile->MemoryPath().c_str()) == 0) {
    return Error("could not start the CPU profiler");
  }
  std::at_quick_exit(finishCpuProfile);
  return {};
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
  return paths.cpuprofile.empty() ? Result<>() : startCpuProfiler(paths.cpuprofile);
}

Result<> WriteHeapProfile(const std::string& path) {
  return fill(TRY(create(path)), path, heapProfile());
}

}  // namespace korvane
