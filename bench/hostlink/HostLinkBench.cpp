// The host link's Call round trip against a plain socket echo. Both sides run over 127.0.0.1 with
// a server thread: ours frames the call ("Echo:<n>:<payload>"), reads it token by token through
// its 5000-byte buffer, runs the method and frames the answer; the peer sends a 4-byte length and
// the payload, and its server echoes them back with blocking reads and writes. Both sides send
// without delay (TCP_NODELAY).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "viewer/hostlink/transport/BrokerTransport.h"

namespace {

class CEchoOwner {
 public:
  std::string Echo(const std::string& strPayload) { return strPayload; }
};

void HostLinkCall(benchmark::State& state) {
  CEchoOwner owner;
  KWEL3_Methods_On_Object<CEchoOwner> server(&owner);
  server.Register("Echo", &CEchoOwner::Echo);
  server.m_iListenPort = 0;
  server.StartThread();
  while (!server.IsListening() && !server.IsEnded()) std::this_thread::yield();
  KWEL3_Caller_On_Object client;
  if (!client.Connect("127.0.0.1", server.GetBoundPort())) {
    state.SkipWithError("connect failed");
    return;
  }
  const std::string payload(static_cast<std::size_t>(state.range(0)), 'p');
  for (auto _ : state) {
    const std::string reply = client.Call("Echo", payload);
    if (reply.size() != payload.size()) state.SkipWithError("short reply");
    benchmark::DoNotOptimize(reply.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0) * 2);
}

bool ReadAll(int s, char* p, std::size_t n) {
  while (n > 0) {
    const long r = ::recv(s, p, n, 0);
    if (r <= 0) return false;
    p += r, n -= static_cast<std::size_t>(r);
  }
  return true;
}

bool WriteAll(int s, const char* p, std::size_t n) {
  while (n > 0) {
    const long r = ::send(s, p, n, MSG_NOSIGNAL);
    if (r <= 0) return false;
    p += r, n -= static_cast<std::size_t>(r);
  }
  return true;
}

// Small writes leave at once on both ends, as on the link's.
void NoDelay(int s) {
  const int one = 1;
  ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void PlainSocketEcho(benchmark::State& state) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
  ::listen(listener, 1);
  std::thread echo([listener] {
    const int s = ::accept(listener, nullptr, nullptr);
    NoDelay(s);
    std::string buffer;
    std::uint32_t size = 0;
    while (ReadAll(s, reinterpret_cast<char*>(&size), 4)) {
      buffer.resize(size);
      if (!ReadAll(s, buffer.data(), size) || !WriteAll(s, reinterpret_cast<char*>(&size), 4) ||
          !WriteAll(s, buffer.data(), size))
        break;
    }
    ::close(s);
  });
  const int client = ::socket(AF_INET, SOCK_STREAM, 0);
  ::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a);
  NoDelay(client);
  const std::string payload(static_cast<std::size_t>(state.range(0)), 'p');
  std::string reply(payload.size(), '\0');
  const auto size = static_cast<std::uint32_t>(payload.size());
  for (auto _ : state) {
    std::uint32_t back = 0;
    if (!WriteAll(client, reinterpret_cast<const char*>(&size), 4) || !WriteAll(client, payload.data(), size) ||
        !ReadAll(client, reinterpret_cast<char*>(&back), 4) || !ReadAll(client, reply.data(), back))
      state.SkipWithError("echo failed");
    benchmark::DoNotOptimize(reply.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0) * 2);
  ::shutdown(client, SHUT_RDWR);
  ::close(client);
  echo.join();
  ::close(listener);
}

}  // namespace

BENCHMARK(HostLinkCall)->Arg(100)->Arg(1000)->Arg(64 << 10)->Arg(1 << 20)->UseRealTime();
BENCHMARK(PlainSocketEcho)->Arg(100)->Arg(1000)->Arg(64 << 10)->Arg(1 << 20)->UseRealTime();

BENCHMARK_MAIN();
