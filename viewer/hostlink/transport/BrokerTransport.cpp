/*
 * Carries named calls and their replies over a loopback socket, with CFrameReader and SendFrame as
 * the framing that both ends share. On the server, StartListen accepts a peer, checks its owner
 * and hands the socket to ServeConnection, which loops over ServeRequest until a frame cannot be
 * read or is refused. On the client, Connect picks a permitted peer and Call sends one frame and
 * waits for its answer through ReadReply. Sockets are shut down to wake a blocked thread and
 * closed later under a lock, so a socket number is not reused while another thread still uses it.
 * The server's stop request is never cleared, so a stopped server object does not listen again.
 */
#include "viewer/hostlink/transport/BrokerTransport.h"

#include <cerrno>
#include <cstring>

#include "foundation/SmartLog.h"
#include "platform/net/Socket.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"

namespace hostlink {

namespace {

constexpr const char* kLogChannel = "Orvella";
// Part of the wire format as spelled: the server sends these 20 characters and the client compares
// replies with them, so both ends must change together.
constexpr const char* kNotRegistered = "MethodIsNotRegisterd";

bool IsTokenByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The peer of a connected socket passes: a loopback address owned by this process's user.
bool PeerAllowed(int iSocket, const PeerUidLookup& lookup, const char* pszSide) {
  plat::net::Endpoint self, peer;
  if (!plat::net::GetLocalEndpoint(iSocket, self) || !plat::net::GetPeerEndpoint(iSocket, peer)) return false;
  // The two ends are swapped on purpose. The socket being looked up is the peer's own, whose local
  // address is our peer and whose remote address is ours.
  const std::optional<plat::net::UserId> owner =
      plat::net::IsLoopback(peer) && lookup ? lookup(peer, self) : std::nullopt;
  // No owner counts as a refusal, whether the peer is not loopback, no lookup is set or the socket
  // is not listed.
  if (owner && *owner == plat::net::CurrentUserId()) return true;
  CSmartLog_ log(kLogChannel);
  log.Printf(CSmartLog_::kMessagesOn, "");
  log.LogFormatLineErrorW(L"Pr7q| %s: peer %s:%d refused (owner %ld)", pszSide,
                          plat::net::AddressText(peer).c_str(), static_cast<int>(peer.port),
                          owner ? static_cast<long>(*owner) : -1L);
  return false;
}

}  // namespace

// --- frames -----------------------------------------------------------------------------------

bool CFrameReader::Refill() {
  // A missing receive function acts like an ended connection. Call this only once the buffer is
  // used up, since it overwrites the buffer from the start.
  const long n = m_receive ? m_receive(m_buffer, sizeof m_buffer) : 0;
  m_iReadPos = 0;
  m_iFillCount = n > 0 ? static_cast<int>(std::min<long>(n, sizeof m_buffer)) : 0;
  return m_iFillCount > 0;
}

// The colon is tested before the limit, so with a limit of 256 a token of exactly 256 kept bytes
// is Ok and the 257th kept byte gives TooLong. Skipped bytes do not count: "Init ialize:" yields
// "Initialize". After TooLong the stream stands in the middle of a token, so callers must give the
// connection up.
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
    // Takes the smaller of what is missing and what is buffered, so bytes of the next frame stay
    // in the buffer for the next read.
    const std::size_t take = std::min<std::size_t>(n - out.size(), static_cast<std::size_t>(m_iFillCount - m_iReadPos));
    out.append(m_buffer + m_iReadPos, take);
    m_iReadPos += static_cast<int>(take);
  }
  return true;
}

// An empty token gives 0 here, so callers refuse empty lengths beforehand. Ten digits reach at
// most 9999999999, which overflows 32 bits but not the 64-bit value; the payload limit is checked
// by the callers.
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
    // Zero has to count as failure too, because with no progress the loop would never end.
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
  // A small frame is joined so that it can leave in one send: "5:" and "hello" go out as the 7
  // bytes "5:hello". From 1000 payload bytes on, the copy is saved at the cost of a second send.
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
  plat::net::CloseSocket(iSocket);
  iSocket = -1;
}

std::string CTcpServerBase::GetErrorText() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_strError;
}

// Takes m_lock itself, so the caller must have released it. The result is false in each case,
// which lets StartListen return it directly. m_bEnded is set last, when the error text is already
// in place.
bool CTcpServerBase::Fail(const std::string& strError) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_strError = strError;
  CloseSocket(m_iListenSocket);
  m_bListening = false;
  m_bEnded = true;
  return false;
}

// Only shuts the sockets down. Closing stays with the listening thread, because a closed number
// could be handed out again while accept or receive still uses it.
void CTcpServerBase::Stop() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_bStopRequested = true;
  plat::net::ShutdownSocket(m_iListenSocket);
  plat::net::ShutdownSocket(m_iConnectionSocket);
}

long CTcpServerBase::ReceiveSome(int iSocket, char* pBuffer, std::size_t size) {
  return plat::net::Receive(iSocket, pBuffer, size);
}

long CTcpServerBase::SendSome(int iSocket, const char* pData, std::size_t size) {
  return plat::net::Send(iSocket, pData, size);
}

bool CTcpServerBase::AcceptedPeerAllowed(int iSocket) { return PeerAllowed(iSocket, m_lookup, "server"); }

bool CTcpServerBase::StartListen(int iPort) {
  {
    std::lock_guard<std::mutex> hold(m_lock);
    m_strError.clear();
    m_bEnded = false;
    m_bStopped = false;
    // Stop may come before the listener thread gets this far; the request is then honoured here,
    // before a socket is opened.
    if (m_bStopRequested) {
      m_strError = "Stopped";
      m_bEnded = true;
      return false;
    }
    m_iListenSocket = plat::net::OpenTcpSocket();
  }
  int iListen = m_iListenSocket;
  if (iListen < 0) return Fail(plat::FormatText("Tz7k| Error : INVALID_SOCKET : %d", errno));
  if (!plat::net::BindLoopback(iListen, static_cast<std::uint16_t>(iPort)))
    return Fail(plat::FormatText("eXzz| Error : bind falied : %d", errno));
  plat::net::Endpoint bound;
  // With port 0 the system chooses the port, so the real number is read back. This happens before
  // m_bListening is set, so whoever sees IsListening can already rely on GetBoundPort.
  m_iBoundPort = plat::net::GetLocalEndpoint(iListen, bound) ? bound.port : 0;
  if (!plat::net::Listen(iListen, 5)) return Fail(plat::FormatText("R4v6| Error : listen failed : %d", errno));
  m_bListening = true;
  for (;;) {
    const int iAccepted = plat::net::Accept(iListen);
    if (iAccepted < 0) {
      // An interrupted wait, or a peer that left before it was accepted, says nothing about the
      // listening socket, so the loop goes on.
      if (errno == EINTR || errno == ECONNABORTED) continue;
      bool bStopped = false;
      {
        std::lock_guard<std::mutex> hold(m_lock);
        // Stop makes accept fail as well; the flag tells a requested end from a real error. The
        // lock is released before Fail takes it again.
        bStopped = m_bStopRequested;
      }
      return Fail(bStopped ? std::string("Stopped") : plat::FormatText("iEvX| Error : accept failed : %d", errno));
    }
    if (!AcceptedPeerAllowed(iAccepted)) {
      plat::net::CloseSocket(iAccepted);
      // A refused peer does not use up the single connection; the next one is still accepted.
      continue;
    }
    plat::net::SendWithoutDelay(iAccepted);
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_iConnectionSocket = iAccepted;
      // Stop may have run between accept and the line above, when it could not yet see this
      // socket. Without this check the following receive could block with nobody left to wake it.
      if (m_bStopRequested) plat::net::ShutdownSocket(iAccepted);
    }
    const bool bGoOn = ServeConnection(iAccepted);
    {
      std::lock_guard<std::mutex> hold(m_lock);
      // Closed and set to -1 under the lock, so a concurrent Stop cannot shut down a number that
      // has since been given to another socket.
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
  // Set last, so that whoever waits for IsEnded then finds the stopped flag set and the port back
  // at 0.
  m_bEnded = true;
  return true;
}

// --- method server ----------------------------------------------------------------------------

KWEL3_Methods_On_Object_Base::~KWEL3_Methods_On_Object_Base() { JoinThread(); }

// The thread stays joinable after StartListen has returned, so a second start is refused until
// JoinThread. JoinThread in turn leaves the stop request set, so a later start ends at once with
// "Stopped": one object serves one run.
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

// One reader lives as long as the connection, because a receive may bring several calls at once.
// Of "Missing:2:abEcho:1:z" the second call is already buffered while the first is answered.
// Returning false ends the accept loop, so no second connection is served.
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
  // Checked before any payload is read or memory reserved for it: 16777216 passes and 16777217 is
  // refused.
  if (!nLength || *nLength > kMaxPayloadSize) {
    CSmartLog_ log(kLogChannel);
    log.Printf(CSmartLog_::kMessagesOn, "");
    log.LogFormatLineErrorW(L"Fr3b| %s: payload length %s refused", strName.c_str(), strLength.c_str());
    return false;
  }
  std::string strPayload;
  if (!reader.ReadBytes(static_cast<std::size_t>(*nLength), strPayload)) return false;  // a cut frame is not run

  std::string strReply;
  // Handled ahead of CallMethod, so a method registered under this name is never reached.
  if (strName == "SetUserMutex") {
    std::lock_guard<std::mutex> hold(m_nameLock);
    m_strUserMutexName = plat::CodePageToWide(strPayload, plat::CP_THREAD_ACP);
    strReply = "OK";
  } else if (!CallMethod(strName, strPayload, strReply)) {
    const std::string answer = plat::FormatText("%d:%s", static_cast<int>(std::strlen(kNotRegistered)), kNotRegistered);
    SendAllThrough(send, answer.data(), answer.size());
    // An unknown name keeps the connection: its payload has been read in full, so the stream
    // stands at the start of the next call.
    return true;
  }
  SendFrame(send, plat::FormatText("%d:", static_cast<int>(strReply.size())), strReply);
  return true;
}

// --- client -----------------------------------------------------------------------------------

KWEL3_Caller_On_Object::~KWEL3_Caller_On_Object() {
  // Must come before m_callLock is taken. A call waiting for its reply holds that lock, and the
  // shutdown is what makes it return early.
  Disconnect();
  std::lock_guard<std::mutex> call(m_callLock);
  std::lock_guard<std::mutex> hold(m_stateLock);
  CloseLocked();
}

// The caller holds both locks: m_stateLock guards the socket number, and m_callLock keeps a
// running Call from losing its reader.
void KWEL3_Caller_On_Object::CloseLocked() {
  plat::net::CloseSocket(m_iSocket);
  m_iSocket = -1;
  m_pReader.reset();
}

void KWEL3_Caller_On_Object::Disconnect() {
  // Takes only the state lock, because a waiting Call holds m_callLock for as long as it waits.
  std::lock_guard<std::mutex> hold(m_stateLock);
  plat::net::ShutdownSocket(m_iSocket);
}

std::string KWEL3_Caller_On_Object::GetErrorText() const {
  std::lock_guard<std::mutex> hold(m_stateLock);
  return m_strError;
}

bool KWEL3_Caller_On_Object::Connect(const std::string& strHost, int iPort) {
  // Lock order is m_callLock, then m_stateLock, here as in Call and the destructor.
  std::lock_guard<std::mutex> call(m_callLock);
  std::lock_guard<std::mutex> hold(m_stateLock);
  CloseLocked();
  m_strError.clear();
  std::vector<plat::net::Endpoint> candidates;
  if (!plat::net::ResolveHost(strHost, static_cast<std::uint16_t>(iPort), candidates)) {
    m_strError = "Cm7j| Error: couldn't find host " + strHost;
    return false;
  }
  for (const plat::net::Endpoint& a : candidates) {
    if (!plat::net::IsLoopback(a)) continue;  // the host runs on this machine
    const int iSocket = plat::net::OpenTcpSocket();
    if (iSocket < 0) break;
    // The owner can only be looked up once connected. A refused peer is closed below and the next
    // candidate is tried.
    if (plat::net::Connect(iSocket, a) && PeerAllowed(iSocket, m_lookup, "client")) {
      plat::net::SendWithoutDelay(iSocket);
      m_iSocket = iSocket;
      m_bTimedOut = false;
      // A new reader for each connection, so that bytes left over from an earlier one are not
      // taken for an answer.
      m_pReader = std::make_unique<CFrameReader>(
          [this](char* pBuffer, std::size_t size) { return ReceiveSome(pBuffer, size); });
      return true;
    }
    plat::net::CloseSocket(iSocket);
  }
  m_strError = "8ArP| connect failed";
  return false;
}

long KWEL3_Caller_On_Object::ReceiveSome(char* pBuffer, std::size_t size) {
  // The deadline starts anew with each refill, so the timeout limits the silence between arrivals
  // and not the length of the whole reply.
  const auto deadline = std::chrono::steady_clock::now() + m_timeout;
  const int r = plat::net::WaitReadable(m_iSocket, deadline);
  if (r == 0) {
    // The reader sees only an ended connection; this flag lets Call report a timeout instead of a
    // disconnect.
    m_bTimedOut = true;
    return 0;
  }
  if (r < 0) return -1;
  return plat::net::Receive(m_iSocket, pBuffer, size);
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
  // Has to precede the range check, since ParseLength gives no value for letters either. "3ab" is
  // reported here as not decimal, while the eleven digits of "12345678901" fall through to "too
  // long".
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
  // The reply is returned as it came, together with an error text. As it is not "Failed", Call
  // leaves the connection open.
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
  const auto send = [iSocket](const char* pData, std::size_t size) { return plat::net::Send(iSocket, pData, size); };
  // A client that never connected, or whose last Connect failed, ends here without touching a
  // socket.
  if (iSocket < 0 || !m_pReader ||
      !SendFrame(send, plat::FormatText("%s:%d:", strMethod.c_str(), static_cast<int>(strPayload.size())), strPayload)) {
    strReply = "Failed";
    strError = "Error : Failed to send data";
  } else {
    m_bTimedOut = false;
    strReply = ReadReply(*m_pReader, strError);
    if (m_bTimedOut && strReply == "Failed") strError = "Error : Timed out";
  }
  // The error text is part of the test below because a host may properly reply "Failed"; that
  // reply comes with an empty text and keeps the connection. After a shutdown the number stays
  // set, so later calls fail in sending until Connect is called again.
  std::lock_guard<std::mutex> hold(m_stateLock);
  m_strError = strError;
  // After a broken answer the stream is out of step: nothing further is read from it.
  if (strReply == "Failed" && !strError.empty() && m_iSocket >= 0) plat::net::ShutdownSocket(m_iSocket);
  return strReply;
}

}  // namespace hostlink
