/*
 * Wraps the system's IPv4 TCP calls and finds which local user owns a connection. Endpoints stay
 * in host byte order and are converted at the border to the system calls. A caller can take a
 * connection's endpoints from GetLocalEndpoint and GetPeerEndpoint and pass them to
 * LookupSocketOwner, which hands the kernel's listing to FindSocketOwner. Sockets are bare
 * descriptors without an owning object, so closing them is up to the caller.
 */
#include "platform/net/Socket.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace plat::net {

namespace {

sockaddr_in ToSockaddr(const Endpoint& endpoint) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(endpoint.address);
  a.sin_port = htons(endpoint.port);
  return a;
}

Endpoint FromSockaddr(const sockaddr_in& a) { return Endpoint{ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)}; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "0100007F:1388" as /proc/net/tcp writes an address: the 32-bit address in network byte order
// printed as the host holds that word, then the port.
bool ParseProcAddress(const std::string& text, Endpoint& endpoint) {
  const std::size_t colon = text.find(':');
  // Eight digits, the colon and four digits make 13 characters; longer addresses, such as IPv6
  // ones, are refused.
  if (colon != 8 || text.size() != 13) return false;
  std::uint32_t a = 0, p = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == colon) continue;
    const int d = HexDigit(text[i]);
    if (d < 0) return false;
    (i < colon ? a : p) = ((i < colon ? a : p) << 4) | static_cast<std::uint32_t>(d);
  }
  // On a little-endian host the text 0100007F is the word 0x0100007F, which ntohl turns into
  // 0x7F000001. The port is printed as a plain number, 1388 being 5000, and needs no swap.
  endpoint.address = ntohl(a);
  endpoint.port = static_cast<std::uint16_t>(p);
  return true;
}

// The IPv4 endpoint getsockname or getpeername gives.
bool NameOf(int (*name)(int, sockaddr*, socklen_t*), int socket, Endpoint& endpoint) {
  sockaddr_in a{};
  socklen_t n = sizeof a;
  // The family check keeps other kinds of socket from being read as IPv4.
  if (name(socket, reinterpret_cast<sockaddr*>(&a), &n) != 0 || a.sin_family != AF_INET) return false;
  endpoint = FromSockaddr(a);
  return true;
}

bool SameEndpoint(const Endpoint& a, const Endpoint& b) { return a.address == b.address && a.port == b.port; }

}  // namespace

bool IsLoopback(const Endpoint& endpoint) { return (endpoint.address >> 24) == 127; }

std::string AddressText(const Endpoint& endpoint) {
  const sockaddr_in a = ToSockaddr(endpoint);
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
  return text;
}

bool ResolveHost(const std::string& host, std::uint16_t port, std::vector<Endpoint>& endpoints) {
  in_addr dotted{};
  if (::inet_pton(AF_INET, host.c_str(), &dotted) == 1) {
    endpoints.push_back(Endpoint{ntohl(dotted.s_addr), port});
    return true;
  }
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // One socket type, because the resolver would otherwise repeat each address for every type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* pList = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &pList) != 0 || !pList) return false;
  for (const addrinfo* p = pList; p; p = p->ai_next) {
    sockaddr_in a{};
    std::memcpy(&a, p->ai_addr, sizeof a);
    endpoints.push_back(Endpoint{ntohl(a.sin_addr.s_addr), port});
  }
  ::freeaddrinfo(pList);
  return true;
}

int OpenTcpSocket() { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

void CloseSocket(int socket) {
  if (socket >= 0) ::close(socket);
}

void ShutdownSocket(int socket) {
  if (socket >= 0) ::shutdown(socket, SHUT_RDWR);
}

void SendWithoutDelay(int socket) {
  const int one = 1;
  ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

bool BindLoopback(int socket, std::uint16_t port) {
  // The option has to be set before bind to affect it.
  const int one = 1;
  ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  const sockaddr_in a = ToSockaddr(Endpoint{INADDR_LOOPBACK, port});
  return ::bind(socket, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

bool Listen(int socket, int backlog) { return ::listen(socket, backlog) == 0; }

int Accept(int socket) { return ::accept4(socket, nullptr, nullptr, SOCK_CLOEXEC); }

bool Connect(int socket, const Endpoint& endpoint) {
  const sockaddr_in a = ToSockaddr(endpoint);
  return ::connect(socket, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}

bool GetLocalEndpoint(int socket, Endpoint& endpoint) { return NameOf(::getsockname, socket, endpoint); }

bool GetPeerEndpoint(int socket, Endpoint& endpoint) { return NameOf(::getpeername, socket, endpoint); }

long Receive(int socket, char* buffer, std::size_t size) {
  for (;;) {
    const long n = ::recv(socket, buffer, size, 0);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

// One call may move fewer bytes than size, so the caller has to go on with the rest.
long Send(int socket, const char* data, std::size_t size) {
  for (;;) {
    const long n = ::send(socket, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

int WaitReadable(int socket, std::chrono::steady_clock::time_point deadline) {
  pollfd entry{socket, POLLIN, 0};
  for (;;) {
    // Computed anew after each interruption, so signals do not restart the full wait.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A negative timeout would make poll wait forever. With 0 it still looks once, so data already
    // there is reported even after the deadline.
    const int r = ::poll(&entry, 1, static_cast<int>(std::max<long long>(0, left.count())));
    if (r < 0 && errno == EINTR) continue;
    return r < 0 ? -1 : r == 0 ? 0 : 1;
  }
}

UserId CurrentUserId() { return static_cast<UserId>(::getuid()); }

std::optional<UserId> FindSocketOwner(const std::string& listing, const Endpoint& local, const Endpoint& remote) {
  std::istringstream lines(listing);
  std::string line;
  std::getline(lines, line);  // the column titles
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string slot, strLocal, strRemote, state, queues, timer, retransmits, strUid;
    // Splitting on blanks puts the user id in the eighth field; the columns before it are read
    // only to reach it.
    if (!(fields >> slot >> strLocal >> strRemote >> state >> queues >> timer >> retransmits >> strUid)) continue;
    Endpoint e1, e2;
    if (!ParseProcAddress(strLocal, e1) || !ParseProcAddress(strRemote, e2)) continue;
    // When both ends are on this machine, each has its own line with the endpoints swapped. The
    // order of the arguments thus picks the end: to learn the peer's user, pass the peer's
    // endpoint as local.
    if (!SameEndpoint(e1, local) || !SameEndpoint(e2, remote)) continue;
    UserId uid = 0;
    for (char c : strUid) {
      // The bound is checked before each digit, which keeps the product within 32 bits: the
      // largest accepted value is 1000000009. Anything larger or not a number gives no owner.
      if (c < '0' || c > '9' || uid > 100000000u) return std::nullopt;
      uid = uid * 10 + static_cast<UserId>(c - '0');
    }
    return strUid.empty() ? std::nullopt : std::optional<UserId>(uid);
  }
  return std::nullopt;
}

std::optional<UserId> LookupSocketOwner(const Endpoint& local, const Endpoint& remote) {
  std::ifstream file("/proc/net/tcp");
  std::ostringstream text;
  // If the listing cannot be opened the text stays empty, and the parser then finds no owner.
  text << file.rdbuf();
  return FindSocketOwner(text.str(), local, remote);
}

}  // namespace plat::net
