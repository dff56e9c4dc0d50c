// Fuzz harness of the host link's two frame readers. The first input byte picks the side and the
// size of the pieces in which the rest arrives. Server side: the calls are served by a table of one
// method that echoes its payload; every answer the server writes must read back through the
// client's reply reader as exactly the reply it sent, and no method runs for a frame that is cut,
// oversized or malformed. Client side: the input is read as answers until one fails.
#include <cstring>
#include <string>
#include <vector>

#include "platform/fuzz/FuzzHarness.h"
#include "viewer/hostlink/transport/BrokerTransport.h"

namespace {

class CEchoServer : public hostlink::KWEL3_Methods_On_Object_Base {
 public:
  using KWEL3_Methods_On_Object_Base::ServeRequest;
  std::vector<std::string> replies;

 protected:
  bool CallMethod(const std::string& strName, const std::string& strPayload, std::string& strReply) override {
    if (strName != "Echo") return false;
    strReply = strPayload;
    replies.push_back(strReply);
    return true;
  }
};

// Hands the input out in pieces of the given size.
hostlink::CFrameReader::Receive Pieces(const std::string& input, std::size_t& position, std::size_t piece) {
  return [&input, &position, piece](char* pBuffer, std::size_t size) -> long {
    const std::size_t n = std::min({piece, size, input.size() - position});
    std::memcpy(pBuffer, input.data() + position, n);
    position += n;
    return static_cast<long>(n);
  };
}

}  // namespace

void FuzzOne(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const bool bServer = (data[0] & 0x80) == 0;
  const std::size_t piece = 1 + (data[0] & 0x7F) * 41;
  const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t position = 0;
  hostlink::CFrameReader reader(Pieces(input, position, piece));
  if (bServer) {
    CEchoServer server;
    std::string sent;
    const auto send = [&sent](const char* p, std::size_t n) {
      sent.append(p, n);
      return static_cast<long>(n);
    };
    int nServed = 0;
    while (server.ServeRequest(reader, send)) ++nServed;
    FUZZ_REQUIRE(server.replies.size() <= static_cast<std::size_t>(nServed), "a method ran for a dropped frame");
    // The answers read back through the client's reader, one per served call.
    std::size_t back = 0;
    hostlink::CFrameReader answers(Pieces(sent, back, piece));
    std::size_t nEcho = 0;
    for (int i = 0; i < nServed; ++i) {
      std::string strError;
      const std::string reply = hostlink::KWEL3_Caller_On_Object::ReadReply(answers, strError);
      const bool bNotRegistered = strError == "Error : MethodIsNotRegisterd";
      FUZZ_REQUIRE(strError.empty() || bNotRegistered, "answer does not read back");
      // An echo of "MethodIsNotRegisterd" reads as that answer too.
      if (nEcho < server.replies.size() && reply == server.replies[nEcho])
        ++nEcho;
      else
        FUZZ_REQUIRE(bNotRegistered || reply == "OK", "answer differs");  // OK: SetUserMutex
    }
    FUZZ_REQUIRE(nEcho == server.replies.size() && back == sent.size(), "answers left over");
  } else {
    for (;;) {
      std::string strError;
      const std::string reply = hostlink::KWEL3_Caller_On_Object::ReadReply(reader, strError);
      FUZZ_REQUIRE(reply.size() <= hostlink::kMaxPayloadSize, "reply beyond the bound");
      if (reply == "Failed" && !strError.empty()) break;
      FUZZ_REQUIRE(strError.empty() || reply == "MethodIsNotRegisterd", "error with a reply");
    }
  }
}

std::vector<std::string> FuzzSeeds() {
  const std::string payload(1200, 'x');
  return {
      std::string("\x00", 1) + "Echo:5:hello\r\nEc ho:0:Unknown:3:abcEcho:" + std::to_string(payload.size()) + ":" + payload,
      std::string("\x05", 1) + "Echo:12ab:123456789012:5:Name::",
      std::string("\x00", 1) + "Echo:99999999999:x",
      std::string("\x00", 1) + "SetUserMutex:4:host",
      std::string("\x80", 1) + "0:2:OK20:MethodIsNotRegisterd5:ab",
      std::string("\x81", 1) + "3:abc17000000:",
  };
}
