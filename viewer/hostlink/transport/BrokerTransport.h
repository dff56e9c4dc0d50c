// The host link's TCP transport: a method server that answers named calls from the host, and a
// client through which the viewer calls the host. One framing on both sides:
//   call:   <name>:<length>:<payload bytes>
//   answer: <length>:<reply bytes>
// Numbers are ASCII decimal. Tokens (name, length) are read byte by byte: letters, digits and '_'
// are kept, ':' ends the token, every other byte is skipped.
//
// Bounds: a name of at most 256 characters, a length of at most 10 digits, a payload or reply of at
// most 16 MiB. A frame beyond them, or one cut by the end of the connection, is not run: the server
// drops the connection without answering, the client answers "Failed".
//
// Both ends talk only to a loopback peer of this process's user (the owner of the peer socket as
// /proc/net/tcp lists it); any other peer is closed unanswered and logged. The server listens on
// 127.0.0.1 only and serves the first connection it accepts, as long as it lasts.
//
// Threads: the owner runs StartListen on a thread of its own (StartThread); Stop shuts the sockets
// down so that a blocking accept or receive returns, and JoinThread waits for the thread. Call may
// come from any thread; calls are serialised by the client's lock.
#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/net/Socket.h"

namespace hostlink {

constexpr std::size_t kReceiveBufferSize = 5000;
constexpr std::size_t kMaxNameLength = 256;
constexpr std::size_t kMaxLengthDigits = 10;
constexpr std::size_t kMaxPayloadSize = 16u << 20;
// Payloads and replies from this size on are sent after their header, not copied into it.
constexpr std::size_t kSeparateSendSize = 1000;

// The uid owning the socket at "local" whose peer is "remote", as the system lists it
// (plat::net::LookupSocketOwner); none when the socket is not listed.
using PeerUidLookup =
    std::function<std::optional<plat::net::UserId>(const plat::net::Endpoint& local, const plat::net::Endpoint& remote)>;

// Reads tokens and byte runs through one fixed receive buffer, refilled from its start whenever it
// has been read to its end; what is left over carries to the next message.
class CFrameReader {
 public:
  // Receives up to size bytes into the buffer; 0 or less when the connection ended (or failed).
  using Receive = std::function<long(char* pBuffer, std::size_t size)>;
  enum class EToken { Ok, Ended, TooLong };

  explicit CFrameReader(Receive receive) : m_receive(std::move(receive)) {}

  // One token. Ended when the connection ends before ':' (token emptied); TooLong when more than
  // nLimit characters are kept before ':' (reading stops there).
  EToken ReadToken(std::string& token, std::size_t nLimit);
  // Exactly n bytes; false when the connection ended first (out holds what arrived).
  bool ReadBytes(std::size_t n, std::string& out);
  // The value of a length token of decimal digits; none when it holds any other byte or more than
  // kMaxLengthDigits digits.
  static std::optional<std::uint64_t> ParseLength(const std::string& token);

 private:
  bool Refill();

  Receive m_receive;
  int m_iReadPos = 0;
  int m_iFillCount = 0;
  char m_buffer[kReceiveBufferSize] = {};
};

// Sends every byte through the function (which sends what it can and returns the count); false as
// soon as one step returns less than 1.
bool SendAllThrough(const std::function<long(const char*, std::size_t)>& send, const char* pData, std::size_t size);

// The header of an answer or call and its payload, sent together below kSeparateSendSize.
bool SendFrame(const std::function<long(const char*, std::size_t)>& send, const std::string& header,
               const std::string& payload);

// A listening TCP server on 127.0.0.1.
class CTcpServerBase {
 public:
  CTcpServerBase() = default;
  virtual ~CTcpServerBase();
  CTcpServerBase(const CTcpServerBase&) = delete;
  CTcpServerBase& operator=(const CTcpServerBase&) = delete;

  // Runs the accept loop on the calling thread until ServeConnection answers false (true) or a
  // socket call fails (false, the error text set). Stop ends it early (false when still
  // listening, with the error text "Stopped").
  bool StartListen(int iPort);
  // Shuts the listening and connection sockets down; safe from any thread, at any time.
  void Stop();

  std::string GetErrorText() const;
  bool IsListening() const { return m_bListening; }
  bool IsStopped() const { return m_bStopped; }
  bool IsEnded() const { return m_bEnded; }
  int GetBoundPort() const { return m_iBoundPort; }

  // Replaces the peer-owner lookup (tests fake another user's peer).
  void SetPeerUidLookup(PeerUidLookup lookup) { m_lookup = std::move(lookup); }

 protected:
  // Serves one accepted connection; false ends the accept loop. The socket is closed by the caller.
  virtual bool ServeConnection(int iSocket) = 0;
  // Receive and send on the connection socket (shut down by Stop).
  static long ReceiveSome(int iSocket, char* pBuffer, std::size_t size);
  static long SendSome(int iSocket, const char* pData, std::size_t size);

 private:
  bool Fail(const std::string& strError);
  bool AcceptedPeerAllowed(int iSocket);
  void CloseSocket(int& iSocket);

  mutable std::mutex m_lock;  // the error text and the two sockets
  std::string m_strError;
  int m_iListenSocket = -1;
  int m_iConnectionSocket = -1;
  bool m_bStopRequested = false;
  std::atomic<bool> m_bListening{false};
  std::atomic<bool> m_bStopped{false};
  std::atomic<bool> m_bEnded{false};
  std::atomic<int> m_iBoundPort{0};
  PeerUidLookup m_lookup = plat::net::LookupSocketOwner;
};

// The method server without its owner's method table: one connection, one call at a time. A class
// that derives from it calls JoinThread in its own destructor, so that the listener thread has
// ended before the class's part of the object goes.
class KWEL3_Methods_On_Object_Base : public CTcpServerBase {
 public:
  enum EFinishStatus { eRunning = 0, eListenerEnded = 1, eUserMutexAcquired = 2 };

  ~KWEL3_Methods_On_Object_Base() override;

  // Starts the listener thread (StartListen on m_iListenPort); false when one runs already.
  bool StartThread();
  // Stop, then waits for the listener thread.
  void JoinThread();

  // Reads and answers one call; false ends the connection (nothing answered).
  bool ServeRequest(CFrameReader& reader, const std::function<long(const char*, std::size_t)>& send);

  std::wstring GetUserMutexName() const;

  std::atomic<int> m_iListenPort{0};
  std::atomic<int> eFinishStatus{eRunning};

 protected:
  bool ServeConnection(int iSocket) override;
  // The reply of a registered method; false when the name is not registered.
  virtual bool CallMethod(const std::string& strName, const std::string& strPayload, std::string& strReply) = 0;

 private:
  mutable std::mutex m_nameLock;
  std::wstring m_strUserMutexName;
  std::thread m_thread;
};

// The method server of an owner class: the table maps method names (byte-wise) to its operations.
template <class TOwner>
class KWEL3_Methods_On_Object : public KWEL3_Methods_On_Object_Base {
 public:
  using Method = std::string (TOwner::*)(const std::string& strPayload);

  explicit KWEL3_Methods_On_Object(TOwner* pOwner) : m_pOwner(pOwner) {}
  ~KWEL3_Methods_On_Object() override { JoinThread(); }

  // Filled before the listener thread starts; an entry of the same name is replaced.
  void Register(const std::string& strName, Method method) { m_table[strName] = method; }

 protected:
  bool CallMethod(const std::string& strName, const std::string& strPayload, std::string& strReply) override {
    const auto it = m_table.find(strName);
    if (it == m_table.end()) return false;
    strReply = (m_pOwner->*(it->second))(strPayload);
    return true;
  }

 private:
  TOwner* m_pOwner;
  std::map<std::string, Method> m_table;
};

// The client towards the host.
class KWEL3_Caller_On_Object {
 public:
  KWEL3_Caller_On_Object() = default;
  ~KWEL3_Caller_On_Object();
  KWEL3_Caller_On_Object(const KWEL3_Caller_On_Object&) = delete;
  KWEL3_Caller_On_Object& operator=(const KWEL3_Caller_On_Object&) = delete;

  // A dotted address or a host name (IPv4); the peer must be on this machine and of this user.
  bool Connect(const std::string& strHost, int iPort);
  // The host's reply; "Failed" with the error text on trouble (the connection is then closed
  // unless the host simply did not know the method).
  std::string Call(const std::string& strMethod, const std::string& strPayload);
  std::string GetErrorText() const;
  // Shuts the socket down: a call waiting for its reply ends with "Error : Disconnected".
  void Disconnect();

  void SetPeerUidLookup(PeerUidLookup lookup) { m_lookup = std::move(lookup); }
  void SetReplyTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

  // Reads one answer: the reply, or "Failed" with the error text (empty on success).
  static std::string ReadReply(CFrameReader& reader, std::string& strError);

 private:
  long ReceiveSome(char* pBuffer, std::size_t size);
  void CloseLocked();

  std::mutex m_callLock;                 // one call at a time, from send to reply
  mutable std::mutex m_stateLock;        // the socket number and the error text
  int m_iSocket = -1;
  std::string m_strError;
  bool m_bTimedOut = false;
  std::chrono::milliseconds m_timeout{60000};
  PeerUidLookup m_lookup = plat::net::LookupSocketOwner;
  std::unique_ptr<CFrameReader> m_pReader;
};

}  // namespace hostlink

// The transport's classes under the names the link uses.
using hostlink::CTcpServerBase;
using hostlink::KWEL3_Caller_On_Object;
using hostlink::KWEL3_Methods_On_Object;
using hostlink::KWEL3_Methods_On_Object_Base;
