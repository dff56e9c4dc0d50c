// Test helpers of the client tests: a Python stand-in for the data management service (one child
// process per object, data/korvo_mock.py) and the text a log folder gained since a mark.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <cpprest/json.h>

#include "platform/testsupport/References.h"
#include "platform/testsupport/TestSupport.h"

extern char** environ;

namespace klatest {

// How much longer than the HTTP time-out a failed request may take. Sanitizer builds run the HTTP
// library's threads and exceptions many times slower, so there the bound is looser.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
inline constexpr double kTimeOutSlack = 2.5;
#else
inline constexpr double kTimeOutSlack = 0.5;
#endif

// One request as the mock received it.
struct MockRequest {
  std::string method;
  std::string path;  // as received, percent-encoding kept
  std::string body;  // parsed and written back with sorted keys; empty when none was sent
};

class MockService {
 public:
  // Starts the mock; Port() is 0 when it did not come up within 10 s.
  MockService() : m_dir(orvtest::MakeTempDir("korvo-mock")) {
    const std::string script = std::string(ORVELLA_TEST_DATA) + "/korvo_mock.py";
    const std::string dir = m_dir.string();
    std::vector<char*> argv{const_cast<char*>(orvtest::kPython), const_cast<char*>(script.c_str()),
                            const_cast<char*>(dir.c_str()), nullptr};
    if (posix_spawn(&m_pid, orvtest::kPython, nullptr, nullptr, argv.data(), environ) != 0) m_pid = -1;
    for (int i = 0; i < 200 && m_pid > 0; ++i) {
      const std::string text = orvtest::ReadFile(m_dir / "port");
      if (!text.empty()) {
        m_port = std::stoi(text);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~MockService() {
    if (m_pid > 0) {
      ::kill(m_pid, SIGTERM);
      int status = 0;
      ::waitpid(m_pid, &status, 0);
    }
  }
  MockService(const MockService&) = delete;
  MockService& operator=(const MockService&) = delete;

  int Port() const { return m_port; }
  std::wstring BaseUri() const { return L"http://127.0.0.1:" + std::to_wstring(m_port); }
  std::string BaseUriNarrow() const { return "http://127.0.0.1:" + std::to_string(m_port); }

  // JSON list of {"method", "path" prefix, "status", "body" text, "delay" seconds}.
  void SetRules(const std::string& json) const {
    std::ofstream(m_dir / "rules.tmp") << json;
    std::filesystem::rename(m_dir / "rules.tmp", m_dir / "rules.json");
  }

  std::vector<MockRequest> Requests() const {
    std::vector<MockRequest> requests;
    std::istringstream lines(orvtest::ReadFile(m_dir / "requests.jsonl"));
    for (std::string line; std::getline(lines, line);) {
      const auto record = web::json::value::parse(line);
      MockRequest request{record.at("method").as_string(), record.at("path").as_string(), ""};
      if (record.at("body").is_string()) request.body = record.at("body").as_string();
      requests.push_back(request);
    }
    return requests;
  }

 private:
  std::filesystem::path m_dir;
  pid_t m_pid = -1;
  int m_port = 0;
};

// A port on 127.0.0.1 that nothing listens on (bound once, then released).
inline int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

// The text appended to the files below a folder since the object was made.
class LogMark {
 public:
  explicit LogMark(std::filesystem::path folder) : m_folder(std::move(folder)) {
    for (const auto& [path, text] : Files()) m_sizes[path] = text.size();
  }
  std::string NewText() const {
    std::string text;
    for (const auto& [path, content] : Files()) {
      const auto it = m_sizes.find(path);
      text += content.substr(it == m_sizes.end() ? 0 : std::min(it->second, content.size()));
    }
    return text;
  }

 private:
  std::map<std::string, std::string> Files() const {
    std::map<std::string, std::string> files;
    std::error_code ec;
    if (!std::filesystem::is_directory(m_folder, ec)) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_folder))
      if (entry.is_regular_file()) files[entry.path().string()] = orvtest::ReadFile(entry.path());
    return files;
  }

  std::filesystem::path m_folder;
  std::map<std::string, std::size_t> m_sizes;
};

}  // namespace klatest
