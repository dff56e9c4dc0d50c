#include "viewer/hostlink/transport/BrokerTransport.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "foundation/SmartLog.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"

namespace hostlink {

namespace {

constexpr const char* kLogChannel = "Orvella";
constexpr const char* kNotRegistered = "MethodIsNotRegisterd";

bool IsTokenByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// "0100007F:1388" as /proc/net/tcp writes an address (the 32-bit address as the host holds it).
bool ParseProcAddress(const std::string& text, std::uint32_t& address, std::uint16_t& port) {
  const std::size_t colon = text.find(':');
  if (colon != 8 || text.size() != 13) return false;
  std::uint32_t a = 0, p = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i == colon) continue;
    const int d = HexDigit(text[i]);
    if (d < 0) return false;
    (i < colon ? a : p) = ((i < colon ? a : p) << 4) | static_cast<std::uint32_t>(d);
  }
  address = a;
  port = static_cast<std::uint16_t>(p);
  return true;
}

bool SameEndpoint(std::uint32_t address, std::uint16_t port, const sockaddr_in& endpoint) {
  std::uint32_t raw = 0;
  std::memcpy(&raw, &endpoint.sin_addr.s_addr, sizeof raw);
  return address == raw && port == ntohs(endpoint.sin_port);
}

// A header sent apart from its payload goes out at once, not after the peer's delayed
// acknowledgement.
void SendWithoutDelay(int iSocket) {
  const int one = 1;
  ::setsockopt(iSocket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

bool IsLoopback(const sockaddr_in& endpoint) { return (ntohl(endpoint.sin_addr.s_addr) >> 24) == 127; }

// The peer of a connected socket passes: a loopback address owned by this process's user.
bool PeerAllowed(int iSocket, const PeerUidLookup& lookup, const char* pszSide) {
  sockaddr_in self{}, peer{};
  socklen_t nSelf = sizeof self, nPeer = sizeof peer;
  if (getsockname(iSocket, reinterpret_cast<sockaddr*>(&self), &nSelf) != 0 ||
      getpeername(iSocket, reinterpret_cast<sockaddr*>(&peer), &nPeer) != 0 || peer.sin_family != AF_INET)
    return false;
  const std::optional<uid_t> owner = IsLoopback(peer) && lookup ? lookup(peer, self) : std::nullopt;
  if (owner && *owner == getuid()) return true;
  char address[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
  CSmartLog_ log(kLogChannel);
  log.LogFormatLineErrorW(L"Pr7q| %s: peer %s:%d refused (owner %ld)", pszSide, address, ntohs(peer.sin_port),
                          owner ? static_cast<long>(*owner) : -1L);
  return false;
}

}  // namespace

std::optional<uid_t> FindSocketUid(const std::string& listing, const sockaddr_in& local, const sockaddr_in& remote) {
  std::istringstream lines(listing);
  std::string line;
  std::getline(lines, line);  // the column titles
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string slot, strLocal, strRemote, state, queues, timer, retransmits, strUid;
    if (!(fields >> slot >> strLocal >> strRemote >> state >> queues >> timer >> retransmits >> strUid)) continue;
    std::uint32_t a1 = 0, a2 = 0;
    std::uint16_t p1 = 0, p2 = 0;
    if (!ParseProcAddress(strLocal, a1, p1) || !ParseProcAddress(strRemote, a2, p2)) continue;
    if (!SameEndpoint(a1, p1, local) || !SameEndpoint(a2, p2, remote)) continue;
    uid_t uid = 0;
    for (char c : strUid) {
      if (c < '0' || c > '9' || uid > 100000000u) return std::nullopt;
      uid = uid * 10 + static_cast<uid_t>(c - '0');
    }
    return strUid.empty() ? std::nullopt : std::optional<uid_t>(uid);
  }
  return std::nullopt;
}

std::optional<uid_t> LookupSocketUid(const sockaddr_in& local, const sockaddr_in& remote) {
  std::ifstream file("/proc/net/tcp");
  std::ostringstream text;
  text << file.rdbuf();
  return FindSocketUid(text.str(), local, remote);
}

// --- frames -----------------------------------------------------------------------------------

bool CFrameReader::Refill() {
  const long n = m_receive ? m_receive(m_buffer, sizeof m_buffer) : 0;
  m_iReadPos = 0;
  m_iFillCount = n > 0 ? static_cast<int>(std::min<long>(n, sizeof m_buffer)) : 0;
  return m_iFillCount > 0;
}

CFrameReader::EToken CFrameReader::ReadToken(std::string& token, std::size_t nLimit) {
  token.clear();
  for (;;) {
    if (m_iReadPos >= m_iFillCount && !Refill()) {
      token.clear();
      return EToken::Ended;
    }
    const char c = m_buffer[m_iReadPos++];
    if (c == ':') return EToken::Ok;
    if (!IsTokenByte(c)) continue;
    if (token.size() >= nLimit) return EToken::TooLong;
    token.push_back(c);
  }
}

bool CFrameReader::ReadBytes(std::size_t n, std::string& out) {
  out.clear();
  out.reserve(n);
  while (out.size() < n) {
    if (m_iReadPos >= m_iFillCount && !Refill()) return false;
    const std::size_t take = std::min<std::size_t>(n - out.size(), static_cast<std::size_t>(m_iFillCount - m_iReadPos));
    out.append(m_buffer + m_iReadPos, take);
    m_iReadPos += static_cast<int>(take);
  }
  return true;
}

std::optional<std::uint64_t> CFrameReader::ParseLength(const std::string& token) {
  std::uint64_t value = 0;
  std::size_t digits = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    if (++digits > kMaxLengthDigits) return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

bool SendAllThrough(const std::function<long(const char*, std::size_t)>& send, const char* pData, std::size_t size) {
  while (size > 0) {
    const long n = send(pData, size);
    if (n < 1) return false;
    pData += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool SendFrame(const std::function<long(const char*, std::size_t)>& send, const std::string& header,
               const std::string& payload) {
  if (payload.size() >= kSeparateSendSize)
    return SendAllThrough(send, header.data(), header.size()) && SendAllThrough(send, payload.data(), payload.size());
  const std::string joined = header + payload;
  return SendAllThrough(send, joined.data(), joined.size());
}

// --- server -----------------------------------------------------------------------------------

CTcpServerBase::~CTcpServerBase() {
  std::lock_guard<std::mutex> hold(m_lock);
  CloseSocket(m_iListenSocket);
  CloseSocket(m_iConnectionSocket);
}

void CTcpServerBase::CloseSocket(int& iSocket) {
  if (iSocket >= 0) ::close(iSocket);
  iSocket = -1;
}

std::string CTcpServerBase::GetErrorText() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_strError;
}

bool CTcpServerBase::Fail(const std::string& strError) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_strError = strError;
  CloseSocket(m_iListenSocket);
  m_bListening = false;
  m_bEnded = true;
  return false;
}

void CTcpServerBase::Stop() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_bStopRequested = true;
  if (m_iListenSocket >= 0) ::shutdown(m_iListenSocket, SHUT_RDWR);
  if (m_iConnectionSocket >= 0) ::shutdown(m_iConnectionSocket, SHUT_RDWR);
}

long CTcpServerBase::ReceiveSome(int iSocket, char* pBuffer, std::size_t size) {
  for (;;) {
    const long n = ::recv(iSocket, pBuffer, size, 0);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

long CTcpServerBase::SendSome(int iSocket, const char* pData, std::size_t size) {
  for (;;) {
    const long n = ::send(iSocket, pData, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

bool CTcpServerBase::AcceptedPeerAllowed(int iSocket) { return PeerAllowed(iSocket, m_lookup, "server"); }

bool CTcpServerBase::StartListen(int iPort) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_strError.clear();
    m_bEnded = false;
    m_bStopped = false;
    if (m_bStopRequested) {
      m_strError = "Stopped";
      m_bEnded = true;
      return false;
    }
    m_iListenSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  }
  int iListen = m_iListenSocket;
  if (iListen < 0) return Fail(plat::FormatText("Tz7k| Error : INVALID_SOCKET : %d", errno));
  const int one = 1;
  ::setsockopt(iListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(iPort));
  if (::bind(iListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    return Fail(plat::FormatText("eXzz| Error : bind falied : %d", errno));
  socklen_t nAddress = sizeof address;
  ::getsockname(iListen, reinterpret_cast<sockaddr*>(&address), &nAddress);
  m_iBoundPort = ntohs(address.sin_port);
  if (::listen(iListen, 5) != 0) return Fail(plat::FormatText("R4v6| Error : listen failed : %d", errno));
  m_bListening = true;
  for (;;) {
    const int iAccepted = ::accept4(iListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (iAccepted < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      bool bStopped = false;
      {
        std::lock_guard<std::mutex> hold(m_lock);
        bStopped = m_bStopRequested;
      }
      return Fail(bStopped ? std::string("Stopped") : plat::FormatText("iEvX| Error : accept failed : %d", errno));
    }
    if (!AcceptedPeerAllowed(iAccepted)) {
      ::close(iAccepted);
      continue;
    }
    SendWithoutDelay(iAccepted);
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_iConnectionSocket = iAccepted;
      if (m_bStopRequested) ::shutdown(iAccepted, SHUT_RDWR);
    }
    const bool bGoOn = ServeConnection(iAccepted);
    {
      std::lock_guard<std::mutex> hold(m_lock);
      CloseSocket(m_iConnectionSocket);
    }
    if (!bGoOn) break;
  }
  {
    std::lock_guard<std::mutex> hold(m_lock);
    CloseSocket(m_iListenSocket);
  }
  m_bListening = false;
  m_bStopped = true;
  m_iBoundPort = 0;
  m_bEnded = true;
  return true;
}

// --- method server ----------------------------------------------------------------------------

KWEL3_Methods_On_Object_Base::~KWEL3_Methods_On_Object_Base() { JoinThread(); }

bool KWEL3_Methods_On_Object_Base::StartThread() {
  if (m_thread.joinable()) return false;
  m_thread = std::thread([this] { StartListen(m_iListenPort); });
  return true;
}

void KWEL3_Methods_On_Object_Base::JoinThread() {
  Stop();
  if (m_thread.joinable()) m_thread.join();
}

std::wstring KWEL3_Methods_On_Object_Base::GetUserMutexName() const {
  std::lock_guard<std::mutex> hold(m_nameLock);
  return m_strUserMutexName;
}

bool KWEL3_Methods_On_Object_Base::ServeConnection(int iSocket) {
  CFrameReader reader([iSocket](char* pBuffer, std::size_t size) { return ReceiveSome(iSocket, pBuffer, size); });
  const auto send = [iSocket](const char* pData, std::size_t size) { return SendSome(iSocket, pData, size); };
  while (ServeRequest(reader, send)) {
  }
  return false;
}

bool KWEL3_Methods_On_Object_Base::ServeRequest(CFrameReader& reader,
                                                const std::function<long(const char*, std::size_t)>& send) {
  std::string strName, strLength;
  if (reader.ReadToken(strName, kMaxNameLength) != CFrameReader::EToken::Ok || strName.empty()) return false;
  if (reader.ReadToken(strLength, kMaxNameLength) != CFrameReader::EToken::Ok || strLength.empty()) return false;
  const std::optional<std::uint64_t> nLength = CFrameReader::ParseLength(strLength);
  if (!nLength || *nLength > kMaxPayloadSize) {
    CSmartLog_ log(kLogChannel);
    log.LogFormatLineErrorW(L"Fr3b| %s: payload length %s refused", strName.c_str(), strLength.c_str());
    return false;
  }
  std::string strPayload;
  if (!reader.ReadBytes(static_cast<std::size_t>(*nLength), strPayload)) return false;  // a cut frame is not run

  std::string strReply;
  if (strName == "SetUserMutex") {
    std::lock_guard<std::mutex> hold(m_nameLock);
    m_strUserMutexName = plat::CodePageToWide(strPayload, plat::CP_THREAD_ACP);
    strReply = "OK";
  } else if (!CallMethod(strName, strPayload, strReply)) {
    const std::string answer = plat::FormatText("%d:%s", static_cast<int>(std::strlen(kNotRegistered)), kNotRegistered);
    SendAllThrough(send, answer.data(), answer.size());
    return true;
  }
  SendFrame(send, plat::FormatText("%d:", static_cast<int>(strReply.size())), strReply);
  return true;
}

// --- client -----------------------------------------------------------------------------------

KWEL3_Caller_On_Object::~KWEL3_Caller_On_Object() {
  Disconnect();
  std::lock_guard<std::mutex> call(m_callLock);
  std::lock_guard<std::mutex> hold(m_stateLock);
  CloseLocked();
}

void KWEL3_Caller_On_Object::CloseLocked() {
  if (m_iSocket >= 0) ::close(m_iSocket);
  m_iSocket = -1;
  m_pReader.reset();
}

void KWEL3_Caller_On_Object::Disconnect() {
  std::lock_guard<std::mutex> hold(m_stateLock);
  if (m_iSocket >= 0) ::shutdown(m_iSocket, SHUT_RDWR);
}

std::string KWEL3_Caller_On_Object::GetErrorText() const {
  std::lock_guard<std::mutex> hold(m_stateLock);
  return m_strError;
}

bool KWEL3_Caller_On_Object::Connect(const std::string& strHost, int iPort) {
  std::lock_guard<std::mutex> call(m_callLock);
  std::lock_guard<std::mutex> hold(m_stateLock);
  CloseLocked();
  m_strError.clear();
  std::vector<sockaddr_in> candidates;
  sockaddr_in dotted{};
  dotted.sin_family = AF_INET;
  dotted.sin_port = htons(static_cast<std::uint16_t>(iPort));
  if (::inet_pton(AF_INET, strHost.c_str(), &dotted.sin_addr) == 1) {
    candidates.push_back(dotted);
  } else {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* pList = nullptr;
    if (::getaddrinfo(strHost.c_str(), nullptr, &hints, &pList) != 0 || !pList) {
      m_strError = "Cm7j| Error: couldn't find host " + strHost;
      return false;
    }
    for (const addrinfo* p = pList; p; p = p->ai_next) {
      sockaddr_in a{};
      std::memcpy(&a, p->ai_addr, sizeof a);
      a.sin_port = dotted.sin_port;
      candidates.push_back(a);
    }
    ::freeaddrinfo(pList);
  }
  for (const sockaddr_in& a : candidates) {
    if (!IsLoopback(a)) continue;  // the host runs on this machine
    const int iSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (iSocket < 0) break;
    if (::connect(iSocket, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0 &&
        PeerAllowed(iSocket, m_lookup, "client")) {
      SendWithoutDelay(iSocket);
      m_iSocket = iSocket;
      m_bTimedOut = false;
      m_pReader = std::make_unique<CFrameReader>(
          [this](char* pBuffer, std::size_t size) { return ReceiveSome(pBuffer, size); });
      return true;
    }
    ::close(iSocket);
  }
  m_strError = "8ArP| connect failed";
  return false;
}

long KWEL3_Caller_On_Object::ReceiveSome(char* pBuffer, std::size_t size) {
  pollfd entry{m_iSocket, POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + m_timeout;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    const int r = ::poll(&entry, 1, static_cast<int>(std::max<long long>(0, left.count())));
    if (r < 0 && errno == EINTR) continue;
    if (r == 0) {
      m_bTimedOut = true;
      return 0;
    }
    if (r < 0) return -1;
    const long n = ::recv(m_iSocket, pBuffer, size, 0);
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

std::string KWEL3_Caller_On_Object::ReadReply(CFrameReader& reader, std::string& strError) {
  strError.clear();
  std::string strLength, strReply;
  const CFrameReader::EToken token = reader.ReadToken(strLength, kMaxNameLength);
  if (token == CFrameReader::EToken::Ended || (token == CFrameReader::EToken::Ok && strLength.empty())) {
    strError = "Error : Disconnected";
    return "Failed";
  }
  const std::optional<std::uint64_t> nLength =
      token == CFrameReader::EToken::Ok ? CFrameReader::ParseLength(strLength) : std::nullopt;
  if (token == CFrameReader::EToken::Ok &&
      strLength.find_first_not_of("0123456789") != std::string::npos) {
    strError = "Error : Reply length is not a decimal number";
    return "Failed";
  }
  if (!nLength || *nLength > kMaxPayloadSize) {
    strError = "Error : Reply too long";
    return "Failed";
  }
  if (!reader.ReadBytes(static_cast<std::size_t>(*nLength), strReply)) {
    strError = "Error : Disconnected";
    return "Failed";
  }
  if (strReply == kNotRegistered) strError = "Error : MethodIsNotRegisterd";
  return strReply;
}

std::string KWEL3_Caller_On_Object::Call(const std::string& strMethod, const std::string& strPayload) {
  std::lock_guard<std::mutex> call(m_callLock);
  int iSocket = -1;
  {
    std::lock_guard<std::mutex> hold(m_stateLock);
    m_strError.clear();
    iSocket = m_iSocket;
  }
  std::string strError, strReply;
  const auto send = [iSocket](const char* pData, std::size_t size) {
    for (;;) {
      const long n = ::send(iSocket, pData, size, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      return n;
    }
  };
  if (iSocket < 0 || !m_pReader ||
      !SendFrame(send, plat::FormatText("%s:%d:", strMethod.c_str(), static_cast<int>(strPayload.size())), strPayload)) {
    strReply = "Failed";
    strError = "Error : Failed to send data";
  } else {
    m_bTimedOut = false;
    strReply = ReadReply(*m_pReader, strError);
    if (m_bTimedOut && strReply == "Failed") strError = "Error : Timed out";
  }
  std::lock_guard<std::mutex> hold(m_stateLock);
  m_strError = strError;
  // After a broken answer the stream is out of step: nothing further is read from it.
  if (strReply == "Failed" && !strError.empty() && m_iSocket >= 0) ::shutdown(m_iSocket, SHUT_RDWR);
  return strReply;
}

}  // namespace hostlink
