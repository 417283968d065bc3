// What sampling costs: a pass against the bare system calls that it makes, and the encoding of what
// it collects. The argument of the first two is the number of processes, of the others of samples.

#include <dirent.h>
#include <fcntl.h>
#include <linux/genetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <gperftools/malloc_extension.h>

#include "agent/sampler.h"
#include "bench/idle_processes.h"
#include "platform/output.h"
#include "records/stream_reader.h"
#include "records/stream_writer.h"

namespace korvane {
namespace {

// False, and the benchmark is skipped, without root.
bool populate(benchmark::State& state, size_t processes) {
  if (geteuid() != 0) {
    state.SkipWithError("taskstats needs root");
    return false;
  }
  // Kept from run to run, since starting them takes longer than measuring them.
  static std::optional<IdleProcesses> idle;
  // Google Benchmark may call a function several times while it settles on an iteration count, so
  // the set is rebuilt only when the wanted number differs from the last one. Starting from 0
  // makes the first nonzero request build it.
  static size_t current = 0;
  if (std::exchange(current, processes) != processes) idle.emplace(processes);
  return true;
}

size_t allocatedBytes() {
  size_t bytes = 0;
  MallocExtension::instance()->GetNumericProperty("generic.current_allocated_bytes", &bytes);
  return bytes;
}

// An agent's sampling side, with the names already read.
struct sampledMachine {
  // The first pass runs here, so a machine just built already has a sample for readSamples(1)[0].
  explicit sampledMachine(uint32_t dbSize) : ring(dbSize) { sampler.TakeSample(); }

  ProcessNames names{ProcFs(), {.backlog = SIZE_MAX, .patience = 1min}};
  SampleRing ring;
  // Declared last because its initializer uses names and ring, and members are initialized in
  // declaration order.
  Sampler sampler{ProcFs(), NLInit(), 0, names, ring};
};

void BarePass(benchmark::State& state) {
  if (!populate(state, state.range())) return;
  const Fd netlink(socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_GENERIC));
  std::array<char, 4096> buffer{};
  // The view points into buffer, so it must be used up before the next ask or file read overwrites
  // it.
  const auto ask = [&](std::span<const char> request) {
    send(netlink.Get(), request.data(), request.size(), 0);
    return std::string_view(buffer.data(), recv(netlink.Get(), buffer.data(), buffer.size(), 0));
  };
  // Taskstats has no fixed family number, so the generic netlink controller is asked for it first.
  const uint16_t family = OrFatal(parseFamilyReply(ask(familyRequest({GENL_ID_CTRL}))));

  Pidlist pids;
  for (auto _ : state) {
    pids.clear();
    DIR* directory = opendir("/proc");
    while (const dirent* entry = readdir(directory)) {
      // atoi gives 0 for names that do not start with a number, so self and meminfo drop out and
      // 42 stays.
      if (const int pid = std::atoi(entry->d_name); pid > 0) pids.push_back(pid);
    }
    closedir(directory);
    // The path and the file's content take turns in one buffer: open is done with the path before
    // read writes over it. format_to adds no terminator, hence the explicit one.
    for (const int pid : pids) {
      *fmt::format_to(buffer.data(), "/proc/{}/stat", pid) = '\0';
      const Fd file(open(buffer.data(), O_RDONLY));
      benchmark::DoNotOptimize(read(file.Get(), buffer.data(), buffer.size()));
    }
    for (const int pid : pids) ask(taskstatsRequest({family}, pid));
  }
  state.counters["processes"] = static_cast<double>(pids.size());
}

void Pass(benchmark::State& state) {
  if (!populate(state, state.range())) return;
  constexpr uint32_t dbSize = 20;
  sampledMachine machine(dbSize);
  const size_t withOneSample = allocatedBytes();
  for (uint32_t i = 1; i < dbSize; ++i) machine.sampler.TakeSample();
  for (auto _ : state) machine.sampler.TakeSample();

  const auto processes = static_cast<double>(machine.ring.readSamples(1)[0]->Proc.size());
  state.counters["processes"] = processes;
  // Growth since the first sample, shared among the 19 added before timing and their processes:
  // 1,900,000 bytes with 1000 processes would be 100 each.
  state.counters["ring_bytes_each"] =
      static_cast<double>(allocatedBytes() - withOneSample) / (dbSize - 1) / processes;
}

// Decode reads the parts back in this order, so the two must change together.
void encodeCopies(const sampleBatch& sample, int64_t copies, std::string& stream) {
  records::StreamWriter out(stream);
  for (int64_t i = 0; i < copies; ++i) {
    OrFatal(out.encode(sample.Proc));
    OrFatal(out.encode(sample.Task));
    OrFatal(out.encode(sample.Sys));
  }
}

void Encode(benchmark::State& state) {
  if (!populate(state, 1000)) return;
  // Holds the sample past the end of this line, when the temporary machine and its ring are gone.
  const SamplePtr sample = sampledMachine(1).ring.readSamples(1)[0];
  std::string stream;
  for (auto _ : state) {
    stream.clear();
    encodeCopies(*sample, state.range(), stream);
  }
  state.counters["bytes"] = static_cast<double>(stream.size());
}

void Decode(benchmark::State& state) {
  if (!populate(state, 1000)) return;
  std::string stream;
  encodeCopies(*sampledMachine(1).ring.readSamples(1)[0], state.range(), stream);
  for (auto _ : state) {
    records::StreamReader in(stream);
    for (int64_t i = 0; i < state.range(); ++i) {
      sampleBatch sample;
      OrFatal(in.decode(sample.Proc));
      OrFatal(in.decode(sample.Task));
      OrFatal(in.decode(sample.Sys));
    }
  }
}

// BarePass ends with 1000 processes and Pass begins with 1000, so that set is reused; Decode
// likewise takes over the one from Encode.
BENCHMARK(BarePass)->Arg(100)->Arg(5000)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(Pass)->Arg(1000)->Arg(5000)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(Encode)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(Decode)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvane
