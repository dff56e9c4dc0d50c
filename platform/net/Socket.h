// TCP over IPv4 for a link between two programs of this machine: sockets are plain descriptors
// (-1 for none), opened close-on-exec; every call continues after interrupted system calls, and a
// failure answers -1 or false with errno set, as the socket calls do. Sends never raise SIGPIPE.
// Endpoints hold the address in host byte order (127.0.0.1 is 0x7F000001).
//
// The peer check: LookupSocketOwner finds the user owning a TCP socket in the system's socket
// listing (/proc/net/tcp) by its local and remote endpoints; FindSocketOwner is its parser, taking
// the listing's text (a title line, then one socket a line).
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace plat::net {

struct Endpoint {
  std::uint32_t address = 0;
  std::uint16_t port = 0;
};

using UserId = unsigned;

// 127.0.0.0/8.
bool IsLoopback(const Endpoint& endpoint);
// The dotted text of the address ("127.0.0.1").
std::string AddressText(const Endpoint& endpoint);
// A dotted address, or else a host name resolved to its IPv4 addresses, each with the port.
// False (nothing added) when the name cannot be resolved.
bool ResolveHost(const std::string& host, std::uint16_t port, std::vector<Endpoint>& endpoints);

int OpenTcpSocket();
void CloseSocket(int socket);
// Ends both directions: a receive waiting on the socket, in any thread, returns 0.
void ShutdownSocket(int socket);
// Sends each piece as soon as it is written (TCP_NODELAY), not after the peer's delayed
// acknowledgement; best effort.
void SendWithoutDelay(int socket);

// Binds to 127.0.0.1 at the port (0: one the system chooses), allowing the port's quick reuse.
bool BindLoopback(int socket, std::uint16_t port);
bool Listen(int socket, int backlog);
// The accepted connection's socket, or -1 (errno EINTR and ECONNABORTED included: the caller
// decides whether to go on).
int Accept(int socket);
bool Connect(int socket, const Endpoint& endpoint);
// The socket's own and its peer's IPv4 endpoints; false when unknown or not IPv4.
bool GetLocalEndpoint(int socket, Endpoint& endpoint);
bool GetPeerEndpoint(int socket, Endpoint& endpoint);

// recv and send: the bytes moved, 0 at the peer's end (receive), -1 on an error.
long Receive(int socket, char* buffer, std::size_t size);
long Send(int socket, const char* data, std::size_t size);
// Waits until the socket has something to read (or its peer ended): 1; 0 when the deadline
// passed first; -1 on an error.
int WaitReadable(int socket, std::chrono::steady_clock::time_point deadline);

// The user running this process.
UserId CurrentUserId();
std::optional<UserId> LookupSocketOwner(const Endpoint& local, const Endpoint& remote);
std::optional<UserId> FindSocketOwner(const std::string& listing, const Endpoint& local, const Endpoint& remote);

}  // namespace plat::net
