// The host link's transport on loopback sockets: the method server against a raw socket peer, the
// client against a scripted host, the frame bounds, cut frames and foreign peers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "viewer/hostlink/transport/BrokerTransport.h"

namespace {

using namespace std::chrono_literals;
using hostlink::CFrameReader;

// A server whose methods record their calls.
class CRecordingServer : public hostlink::KWEL3_Methods_On_Object_Base {
 public:
  ~CRecordingServer() override { JoinThread(); }  // before this part goes
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_calls;
  }

 protected:
  bool CallMethod(const std::string& strName, const std::string& strPayload, std::string& strReply) override {
    // SetUserMutex is accepted here so that a call reaching the table would show up: it would be
    // recorded and answered "init", where the tests expect "OK" and no call.
    if (strName != "Initialize" && strName != "Echo" && strName != "Empty" && strName != "SetUserMutex") return false;
    // The listener thread writes the list while the test thread reads it through Calls. This mutex
    // belongs to this class; the base's own m_lock is private to it.
    std::lock_guard<std::mutex> hold(m_lock);
    m_calls.push_back(strName + "(" + strPayload + ")");
    strReply = strName == "Empty" ? "" : strName == "Echo" ? strPayload : "init";
    return true;
  }

 private:
  std::mutex m_lock;
  std::vector<std::string> m_calls;
};

// Starts the server on a port the system chooses and waits until it listens.
int StartServer(CRecordingServer& server) {
  server.m_iListenPort = 0;
  server.StartThread();
  // Waits at most 500 times 2 ms, about one second, and leaves early when the server has ended,
  // for instance because bind failed.
  for (int i = 0; i < 500 && !server.IsListening() && !server.IsEnded(); ++i) std::this_thread::sleep_for(2ms);
  return server.GetBoundPort();
}

// Answers -1 when the connection is refused, which one test uses to show that nobody listens any
// more.
int ConnectTo(int iPort) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(iPort));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(s);
    return -1;
  }
  return s;
}

void SendText(int s, const std::string& text) {
  // ASSERT_EQ returns from the function without a value, so this helper has to be void.
  // MSG_NOSIGNAL turns a send to a closed peer into an error instead of a signal that would end
  // the test program.
  ASSERT_EQ(::send(s, text.data(), text.size(), MSG_NOSIGNAL), static_cast<long>(text.size()));
}

// What arrives until n bytes are in, the peer closes or 5 s pass.
std::string ReceiveUpTo(int s, std::size_t n) {
  std::string out;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (out.size() < n && std::chrono::steady_clock::now() < deadline) {
    pollfd entry{s, POLLIN, 0};
    // Polls in steps of 50 ms so that the 5 s deadline is looked at again even when nothing
    // arrives.
    if (::poll(&entry, 1, 50) <= 0) continue;
    char buffer[65536];
    // Never asks for more than is still missing, so later bytes stay in the socket for the next
    // check.
    const long r = ::recv(s, buffer, std::min(sizeof buffer, n - out.size()), 0);
    if (r <= 0) break;
    out.append(buffer, static_cast<std::size_t>(r));
  }
  return out;
}

// True when the peer closed the connection (within 5 s); unread data makes the close a reset.
bool PeerClosed(int s) {
  pollfd entry{s, POLLIN, 0};
  if (::poll(&entry, 1, 5000) <= 0) return false;
  char c;
  // 0 is an orderly close and -1 a reset, and both count. An answer byte gives 1 and so false,
  // which means this check also proves that nothing was answered.
  return ::recv(s, &c, 1, 0) <= 0;
}

void WaitEnded(const CRecordingServer& server) {
  // Gives up after 2500 times 2 ms, about 5 s, without failing; the caller checks IsEnded where it
  // matters.
  for (int i = 0; i < 2500 && !server.IsEnded(); ++i) std::this_thread::sleep_for(2ms);
}

TEST(BrokerServer, AnswersCallsOnOneConnectionByTheWireRules) {
  struct Case {
    const char* what;
    std::string sent;
    std::string answer;
    std::vector<std::string> calls;
  };
  // Above the 1000 bytes of kSeparateSendSize, so the reply takes the path with header and payload
  // sent separately.
  const std::string big(1500, 'b');
  const std::vector<Case> cases = {
      {"empty payload", "Initialize:0:", "4:init", {"Initialize()"}},
      {"unknown name, connection kept", "Missing:2:abEcho:1:z", "20:MethodIsNotRegisterd1:z", {"Echo(z)"}},
      {"bytes outside tokens skipped", "\r\nInit ialize:0:", "4:init", {"Initialize()"}},
      {"empty reply", "Empty:0:", "0:", {"Empty()"}},
      {"reply sent after its header", "Echo:1500:" + big, "1500:" + big, {"Echo(" + big + ")"}},
      {"built-in SetUserMutex", "SetUserMutex:4:host", "2:OK", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new server for each case, because a server ends with its first connection.
    CRecordingServer server;
    const int iPort = StartServer(server);
    ASSERT_GT(iPort, 0);
    const int s = ConnectTo(iPort);
    ASSERT_GE(s, 0);
    SendText(s, c.sent);
    EXPECT_EQ(ReceiveUpTo(s, c.answer.size()), c.answer);
    // Can be compared without further waiting, since CallMethod records the call before the answer
    // is sent.
    EXPECT_EQ(server.Calls(), c.calls);
    ::close(s);
    // Closing the client ends the next ReadToken, so the accept loop finishes the normal way:
    // stopped, port back at 0 and no error text.
    WaitEnded(server);
    EXPECT_TRUE(server.IsEnded());
    EXPECT_TRUE(server.IsStopped());
    EXPECT_EQ(server.GetBoundPort(), 0);
    EXPECT_EQ(server.GetErrorText(), "");
  }
}

TEST(BrokerServer, KeepsTheUserMutexNameAndServesOnlyTheFirstConnection) {
  CRecordingServer server;
  const int iPort = StartServer(server);
  const int s = ConnectTo(iPort);
  ASSERT_GE(s, 0);
  SendText(s, "SetUserMutex:9:HostMutex");
  EXPECT_EQ(ReceiveUpTo(s, 4), "2:OK");
  // The name is stored before "OK" is sent, so it is in place once the answer has arrived.
  EXPECT_EQ(server.GetUserMutexName(), L"HostMutex");
  ::close(s);
  WaitEnded(server);
  // The listening socket is closed before IsEnded turns true, so the connection attempt is
  // refused.
  EXPECT_EQ(ConnectTo(iPort), -1);  // no second accept
}

TEST(BrokerServer, DropsTheConnectionUnansweredOnBrokenFrames) {
  struct Case {
    const char* what;
    std::string sent;
    bool bClose;  // the peer closes after sending
  };
  std::vector<Case> cases;
  cases.push_back({"empty name", ":5:", false});
  cases.push_back({"empty length", "Name::", false});
  // Stopped by the digit limit in ParseLength; the next case has only eight digits and is stopped
  // by the payload limit instead, being 16 * 1048576 + 1.
  cases.push_back({"length of 11 digits", "Echo:99999999999:x", false});
  cases.push_back({"length beyond 16 MiB", "Echo:16777217:x", false});
  // Letters are valid token bytes, so "abc" is not skipped but reaches ParseLength, which refuses
  // it.
  cases.push_back({"letters for the length", "CloseApplication:abc:", false});
  cases.push_back({"length digits before letters", "Echo:3ab:xyz", false});
  // 257 name bytes and the four of ":1:x" make 261. The 257th N exceeds the limit before the colon
  // is seen.
  std::string longName(261, 'N');  // 257 name bytes, then ":1:x"
  longName[257] = ':', longName[258] = '1', longName[259] = ':', longName[260] = 'x';
  cases.push_back({"name beyond 256 bytes", longName, false});
  // Only 3 of the 10 announced bytes come, so ReadBytes fails and the method must not run.
  cases.push_back({"payload cut by the peer", "Echo:10:abc", true});
  cases.push_back({"name cut by the peer", "Ech", true});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CRecordingServer server;
    const int s = ConnectTo(StartServer(server));
    ASSERT_GE(s, 0);
    SendText(s, c.sent);
    // Closes only the sending half: the server sees the end of the input, while the test can still
    // receive and would notice an answer.
    if (c.bClose) ::shutdown(s, SHUT_WR);
    EXPECT_TRUE(PeerClosed(s));
    WaitEnded(server);
    EXPECT_TRUE(server.IsEnded());
    EXPECT_TRUE(server.Calls().empty());
    ::close(s);
  }
}

TEST(BrokerServer, ClosesAPeerOfAnotherUserAndKeepsListening) {
  CRecordingServer server;
  // Atomic because the lookup runs on the listener thread.
  std::atomic<int> lookups{0};
  server.SetPeerUidLookup([&](const plat::net::Endpoint&, const plat::net::Endpoint&) -> std::optional<uid_t> {
    // Only the first peer appears to belong to another user; later lookups give the real one.
    return ++lookups == 1 ? getuid() + 1 : getuid();
  });
  const int iPort = StartServer(server);
  const int foreign = ConnectTo(iPort);
  ASSERT_GE(foreign, 0);
  SendText(foreign, "Initialize:0:");
  EXPECT_TRUE(PeerClosed(foreign));
  ::close(foreign);
  EXPECT_TRUE(server.Calls().empty());
  // The refusal closes the accepted socket alone, so the same server can still take the second
  // connection.
  EXPECT_FALSE(server.IsEnded());
  const int own = ConnectTo(iPort);
  SendText(own, "Initialize:0:");
  EXPECT_EQ(ReceiveUpTo(own, 6), "4:init");
  ::close(own);
}

TEST(BrokerServer, StopEndsABlockedAcceptOrReceive) {
  for (bool bConnected : {false, true}) {
    SCOPED_TRACE(bConnected ? "in receive" : "in accept");
    CRecordingServer server;
    const int iPort = StartServer(server);
    const int s = bConnected ? ConnectTo(iPort) : -1;
    if (bConnected) {
      SendText(s, "Echo:1:a");
      // Waiting for the answer makes sure the connection has been accepted, so that the stop meets
      // the server serving it and not in accept.
      EXPECT_EQ(ReceiveUpTo(s, 3), "1:a");
    }
    // The check is that this returns at all: if the shutdown did not wake the blocked call, the
    // join would hang.
    server.JoinThread();
    EXPECT_TRUE(server.IsEnded());
    if (s >= 0) ::close(s);
  }
}

TEST(BrokerServer, ReportsABindFailure) {
  CRecordingServer first, second;
  const int iPort = StartServer(first);
  // The first server still holds this port, so the second bind has to fail.
  second.m_iListenPort = iPort;
  second.StartThread();
  WaitEnded(second);
  // Compares only the start of the text, because the error number after it depends on the system.
  EXPECT_EQ(second.GetErrorText().rfind("eXzz| Error : bind falied : ", 0), 0u) << second.GetErrorText();
  EXPECT_FALSE(second.IsListening());
}

// A host that accepts one connection, reads one call and answers with the scripted bytes (then
// closes, unless told to stay).
class CScriptedHost {
 public:
  // Binds and listens before the thread starts, so Port() is valid at once and a client can
  // connect even before accept is reached.
  CScriptedHost(std::string answer, bool bStay = false) : m_answer(std::move(answer)), m_bStay(bStay) {
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &n);
    m_iPort = ntohs(a.sin_port);
    ::listen(m_listen, 1);
    m_thread = std::thread([this] {
      const int s = ::accept(m_listen, nullptr, nullptr);
      if (s < 0) return;
      // Uses the reader under test for the call as well, so the whole frame is taken in before the
      // scripted answer goes out.
      CFrameReader reader([s](char* p, std::size_t size) { return static_cast<long>(::recv(s, p, size, 0)); });
      std::string name, length;
      reader.ReadToken(name, 256);
      reader.ReadToken(length, 256);
      reader.ReadBytes(static_cast<std::size_t>(CFrameReader::ParseLength(length).value_or(0)), m_payload);
      // Name and payload are stored before the answer is sent, so a test finds them once Call has
      // returned a reply.
      m_name = name;
      ::send(s, m_answer.data(), m_answer.size(), MSG_NOSIGNAL);
      if (m_bStay) {
        char c;
        ::recv(s, &c, 1, 0);  // until the client goes
      }
      ::close(s);
    });
  }
  // The shutdown wakes an accept that no client ever reached; without it the join would wait
  // forever. The socket is closed only after the thread has finished with it.
  ~CScriptedHost() {
    ::shutdown(m_listen, SHUT_RDWR);
    m_thread.join();
    ::close(m_listen);
  }
  int Port() const { return m_iPort; }
  std::string m_name, m_payload;

 private:
  std::string m_answer;
  bool m_bStay;
  int m_listen = -1;
  int m_iPort = 0;
  std::thread m_thread;
};

TEST(BrokerClient, ReadsTheHostsAnswerOrNamesTheTrouble) {
  struct Case {
    const char* what;
    std::string answer;
    std::string reply;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"plain reply", "5:hello", "hello", ""},
      {"empty reply", "0:", "", ""},
      {"unknown method", "20:MethodIsNotRegisterd", "MethodIsNotRegisterd", "Error : MethodIsNotRegisterd"},
      {"host gone", "", "Failed", "Error : Disconnected"},
      {"reply cut", "10:abc", "Failed", "Error : Disconnected"},
      {"reply too long", "16777217:", "Failed", "Error : Reply too long"},
      {"length of 11 digits", "12345678901:", "Failed", "Error : Reply too long"},
      {"letters in the length", "3ab:xyz", "Failed", "Error : Reply length is not a decimal number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CScriptedHost host(c.answer);
    KWEL3_Caller_On_Object client;
    // Goes through a host name, so name resolution is covered along with the connection.
    ASSERT_TRUE(client.Connect("localhost", host.Port())) << client.GetErrorText();
    EXPECT_EQ(client.Call("OnKwelEvent", "payload"), c.reply);
    EXPECT_EQ(client.GetErrorText(), c.error);
    if (c.error.empty()) {
      EXPECT_EQ(host.m_payload, "payload");
    }
  }
}

TEST(BrokerClient, SendsALargePayloadWhole) {
  // Larger than both the separate-send size and the reader's 5000-byte buffer, so the host needs
  // at least 14 refills to gather it.
  const std::string big(70000, 'p');
  CScriptedHost host("2:ok");
  KWEL3_Caller_On_Object client;
  ASSERT_TRUE(client.Connect("127.0.0.1", host.Port()));
  EXPECT_EQ(client.Call("OnKwelEvent", big), "ok");
  EXPECT_EQ(host.m_name, "OnKwelEvent");
  EXPECT_EQ(host.m_payload, big);
}

TEST(BrokerClient, GivesUpOnASilentHost) {
  // Declared before the client and so destroyed after it: by then the client's socket is closed,
  // which ends the host's last recv and lets its thread be joined.
  CScriptedHost host("", true);
  KWEL3_Caller_On_Object client;
  // Replaces the default of 60 s, which the test would otherwise wait out.
  client.SetReplyTimeout(200ms);
  ASSERT_TRUE(client.Connect("127.0.0.1", host.Port()));
  EXPECT_EQ(client.Call("OnKwelEvent", "x"), "Failed");
  EXPECT_EQ(client.GetErrorText(), "Error : Timed out");
}

TEST(BrokerClient, RefusesHostsItCannotOrMustNotReach) {
  KWEL3_Caller_On_Object client;
  // The name resolves but nothing can be reached on port 0, so this ends in "connect failed" and
  // not in the host lookup error.
  EXPECT_FALSE(client.Connect("localhost", 0));
  EXPECT_EQ(client.GetErrorText(), "8ArP| connect failed");
  // The .invalid domain is reserved and does not resolve.
  EXPECT_FALSE(client.Connect("no-such-host.invalid", 5000));
  EXPECT_EQ(client.GetErrorText(), "Cm7j| Error: couldn't find host no-such-host.invalid");
  // No Connect has succeeded, so the client has no socket and the call fails before anything is
  // sent.
  EXPECT_EQ(client.Call("OnKwelEvent", "x"), "Failed");
  EXPECT_EQ(client.GetErrorText(), "Error : Failed to send data");

  // This host really listens, so the connection itself succeeds and the refusal comes from the
  // owner lookup alone. The error text is the same as for an unreachable port; only the log tells
  // them apart.
  CScriptedHost host("2:ok");
  client.SetPeerUidLookup(
      [](const plat::net::Endpoint&, const plat::net::Endpoint&) { return std::optional<uid_t>(getuid() + 1); });
  EXPECT_FALSE(client.Connect("127.0.0.1", host.Port()));
  EXPECT_EQ(client.GetErrorText(), "8ArP| connect failed");
}

}  // namespace
