// What a call costs: echoes through fernwire's public interface, against plain blocking echoes.
// All go over one loopback connection, and are measured in real time.

#include <thread>

#include <benchmark/benchmark.h>

#include "fernwire/raw/call.h"
#include "fernwire/raw/handler.h"
#include "platform/output.h"
#include "platform/tcp.h"

namespace korvane {
namespace {

namespace raw = fernwire::raw;

constexpr size_t small = 64;
constexpr size_t large = 1 << 20;

// Client and server take strict turns. Each side reads a whole message before it writes, so two
// large writes cannot block each other.
void bareEcho(benchmark::State& state, size_t size) {
  const auto listener = OrFatal(Listen("127.0.0.1:0"));
  // Needs no thread in accept yet: the kernel completes the connection and queues it on the
  // listener, and the server's capture below picks it up on this same thread.
  const SocketPtr client = OrFatal(Dial(Context(), listener->Addr()));
  const std::jthread server([socket = OrFatal(listener->Accept()), size] {
    // The loop ends when ReadFull reports failure, which is how the client's shutdown reaches it.
    for (std::string bytes(size, '\0'); ReadFull(*socket, bytes);) OrFatal(socket->Write(bytes));
  });

  std::string bytes(size, 'x');
  for (auto _ : state) {
    OrFatal(client->Write(bytes));
    OrFatal(ReadFull(*client, bytes));
  }
  state.SetItemsProcessed(state.iterations());
  // The server thread is joined before the client socket is destroyed. Without this it would wait
  // for more bytes, and the join would not return.
  OrFatal(client->Shutdown());
}

class echoHandler final : public raw::Handler {
  Result<raw::Res> Handle(const Context&, const raw::Args& args) override {
    return raw::Res{.Arg3 = args.Arg3};
  }
  void OnError(const Context&, const Error& error) override { Fatal("echo: {}", error); }
};

class echoService {
 public:
  echoService() {
    server_->Register(raw::Wrap(std::make_shared<echoHandler>()), "echo");
    OrFatal(server_->ListenAndServe("127.0.0.1:0"));
    hostPort_ = server_->PeerInfo().HostPort;
    Echo("");  // or concurrent callers would each dial a connection
  }

  void Echo(std::string_view bytes) const {
    // Each call has a deadline of its own, so one that hangs ends the run with an error.
    const auto [ctx, cancel] = fernwire::NewContext(10s);
    const raw::Answer answer =
        OrFatal(raw::Call(ctx, *client_, hostPort_, "bench", "echo", "", bytes));
    // Comparing contents would add its own cost to the time of a large echo.
    if (answer.Arg3.size() != bytes.size()) Fatal("echo of the wrong size");
  }

 private:
  const fernwire::ChannelPtr server_ = OrFatal(fernwire::NewChannel("bench"));
  const fernwire::ChannelPtr client_ = OrFatal(fernwire::NewChannel("caller"));
  std::string hostPort_;
};

void echo(benchmark::State& state, size_t size) {
  // A local static is initialised once even when threads race to it, so all 16 callers of
  // EchoConcurrent share one service and its connection. It is not deleted, so no channel is torn
  // down at exit.
  static const auto& service = *new echoService;
  const std::string bytes(size, 'x');
  for (auto _ : state) service.Echo(bytes);
  state.SetItemsProcessed(state.iterations());
}

void BareTcpSmall(benchmark::State& state) { bareEcho(state, small); }
void BareTcpLarge(benchmark::State& state) { bareEcho(state, large); }
void EchoSmall(benchmark::State& state) { echo(state, small); }
void EchoLarge(benchmark::State& state) { echo(state, large); }
// The same body under another name. The ratio table looks figures up by function name and
// arguments, without the thread count, so a second registration of EchoSmall would mix with the
// first.
void EchoConcurrent(benchmark::State& state) { echo(state, small); }

// Much of the work is done on other threads, which the CPU time of the calling thread would leave
// out.
BENCHMARK(BareTcpSmall)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(EchoSmall)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(EchoConcurrent)->Threads(16)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BareTcpLarge)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(EchoLarge)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvane
