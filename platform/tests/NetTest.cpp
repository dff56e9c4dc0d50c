// Loopback TCP through the network layer: listen, connect, accept, send and receive, waits with a
// deadline, shut-down, the errors; endpoints and host names; the owner of a socket as the system
// lists it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/Socket.h"

namespace net = plat::net;

namespace {

constexpr std::uint32_t kLoopbackAddress = 0x7F000001;

// A listening socket on 127.0.0.1 at a port the system chose.
struct CLoopbackListener {
  CLoopbackListener() {
    socket = net::OpenTcpSocket();
    EXPECT_GE(socket, 0);
    EXPECT_TRUE(net::BindLoopback(socket, 0));
    EXPECT_TRUE(net::Listen(socket, 5));
    EXPECT_TRUE(net::GetLocalEndpoint(socket, endpoint));
  }
  ~CLoopbackListener() { net::CloseSocket(socket); }
  int socket = -1;
  net::Endpoint endpoint;
};

// A connected pair: the client's socket and the accepted one.
struct CConnectedPair {
  explicit CConnectedPair(const CLoopbackListener& listener) {
    client = net::OpenTcpSocket();
    EXPECT_TRUE(net::Connect(client, listener.endpoint));
    server = net::Accept(listener.socket);
    EXPECT_GE(server, 0);
  }
  ~CConnectedPair() {
    net::CloseSocket(client);
    net::CloseSocket(server);
  }
  int client = -1, server = -1;
};

}  // namespace

TEST(Net, EndpointsAndHostNames) {
  struct Case {
    std::uint32_t address;
    bool loopback;
    const char* text;
  };
  const Case cases[] = {{kLoopbackAddress, true, "127.0.0.1"},
                        {0x7F0A0B0C, true, "127.10.11.12"},
                        {0x80000001, false, "128.0.0.1"},
                        {0xC0A80001, false, "192.168.0.1"},
                        {0, false, "0.0.0.0"}};
  for (const Case& c : cases) {
    EXPECT_EQ(net::IsLoopback(net::Endpoint{c.address, 1}), c.loopback) << c.text;
    EXPECT_EQ(net::AddressText(net::Endpoint{c.address, 1}), c.text);
  }

  std::vector<net::Endpoint> found;
  ASSERT_TRUE(net::ResolveHost("127.0.0.1", 5000, found));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].address, kLoopbackAddress);
  EXPECT_EQ(found[0].port, 5000);
  found.clear();
  ASSERT_TRUE(net::ResolveHost("localhost", 6000, found));
  ASSERT_FALSE(found.empty());
  for (const net::Endpoint& e : found) {
    EXPECT_TRUE(net::IsLoopback(e));
    EXPECT_EQ(e.port, 6000);
  }
  found.clear();
  EXPECT_FALSE(net::ResolveHost("no-such-host.invalid", 5000, found));
  EXPECT_TRUE(found.empty());
}

TEST(Net, ConnectsSendsReceivesAndShutsDown) {
  CLoopbackListener listener;
  EXPECT_EQ(listener.endpoint.address, kLoopbackAddress);
  EXPECT_NE(listener.endpoint.port, 0);
  CConnectedPair pair(listener);
  net::SendWithoutDelay(pair.client);

  net::Endpoint self, peer, accepted;
  ASSERT_TRUE(net::GetLocalEndpoint(pair.client, self));
  ASSERT_TRUE(net::GetPeerEndpoint(pair.client, peer));
  ASSERT_TRUE(net::GetPeerEndpoint(pair.server, accepted));
  EXPECT_EQ(peer.port, listener.endpoint.port);
  EXPECT_EQ(accepted.port, self.port);
  EXPECT_EQ(accepted.address, kLoopbackAddress);

  // Nothing to read yet: the deadline passes.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(net::WaitReadable(pair.server, start + std::chrono::milliseconds(50)), 0);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
  EXPECT_EQ(net::WaitReadable(pair.server, start - std::chrono::seconds(1)), 0) << "a past deadline: no wait";

  EXPECT_EQ(net::Send(pair.client, "hello", 5), 5);
  EXPECT_EQ(net::WaitReadable(pair.server, std::chrono::steady_clock::now() + std::chrono::seconds(10)), 1);
  char buffer[16] = {};
  EXPECT_EQ(net::Receive(pair.server, buffer, sizeof buffer), 5);
  EXPECT_EQ(std::string(buffer, 5), "hello");

  // A shut-down socket: the peer reads its end, and its own receive returns at once.
  net::ShutdownSocket(pair.client);
  EXPECT_EQ(net::WaitReadable(pair.server, std::chrono::steady_clock::now() + std::chrono::seconds(10)), 1);
  EXPECT_EQ(net::Receive(pair.server, buffer, sizeof buffer), 0);
  EXPECT_EQ(net::Receive(pair.client, buffer, sizeof buffer), 0);
  // Sending into a closed connection fails without a signal.
  net::CloseSocket(pair.server);
  pair.server = -1;
  EXPECT_EQ(net::Send(pair.client, "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
}

TEST(Net, FailuresSetErrno) {
  CLoopbackListener listener;
  // The port is taken.
  const int second = net::OpenTcpSocket();
  EXPECT_FALSE(net::BindLoopback(second, listener.endpoint.port));
  EXPECT_EQ(errno, EADDRINUSE);
  net::CloseSocket(second);

  // No one listens there any more.
  const net::Endpoint gone = listener.endpoint;
  net::CloseSocket(listener.socket);
  listener.socket = -1;
  const int client = net::OpenTcpSocket();
  EXPECT_FALSE(net::Connect(client, gone));
  EXPECT_EQ(errno, ECONNREFUSED);
  net::Endpoint e;
  EXPECT_FALSE(net::GetPeerEndpoint(client, e));
  net::CloseSocket(client);

  EXPECT_EQ(net::Accept(-1), -1);
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(net::Receive(-1, nullptr, 0), -1);
  EXPECT_EQ(net::WaitReadable(-1, std::chrono::steady_clock::now()), 0) << "poll ignores a negative descriptor";
  EXPECT_FALSE(net::GetLocalEndpoint(-1, e));
  net::CloseSocket(-1);
  net::ShutdownSocket(-1);
}

TEST(Net, FindsTheOwnerOfASocketInTheListing) {
  // Local 127.0.0.1:5000 with peer 127.0.0.1:40000, owned by uid 1234; a listening row before it.
  const std::string listing =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:1388 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 1 1 0\n"
      "   1: 0100007F:1388 0100007F:9C40 01 00000000:00000000 00:00000000 00000000  1234        0 2 1 0\n";
  const net::Endpoint local{kLoopbackAddress, 5000};
  net::Endpoint remote{kLoopbackAddress, 40000};
  EXPECT_EQ(net::FindSocketOwner(listing, local, remote), std::optional<net::UserId>(1234));
  remote.port = 40001;
  EXPECT_EQ(net::FindSocketOwner(listing, local, remote), std::nullopt);
  // Rows that are cut or carry no number are passed over or give none.
  remote.port = 40000;
  EXPECT_EQ(net::FindSocketOwner("title\n   1: 0100007F:1388 0100007F:9C40 01\n", local, remote), std::nullopt);
  EXPECT_EQ(net::FindSocketOwner("title\n   1: 0100007F:1388 0100007F:9C40 01 0:0 0:0 0 12x 0\n", local, remote),
            std::nullopt);
  EXPECT_EQ(net::FindSocketOwner("", local, remote), std::nullopt);

  // A real connection is this user's.
  CLoopbackListener listener;
  CConnectedPair pair(listener);
  net::Endpoint self, peer;
  ASSERT_TRUE(net::GetLocalEndpoint(pair.client, self));
  ASSERT_TRUE(net::GetPeerEndpoint(pair.client, peer));
  EXPECT_EQ(net::LookupSocketOwner(self, peer), std::optional<net::UserId>(::getuid()));
  EXPECT_EQ(net::CurrentUserId(), ::getuid());
}
