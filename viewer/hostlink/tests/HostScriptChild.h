// The Python host script as a child process whose output lines are read while the Qt event loop
// runs, so the link in this process can answer it meanwhile.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <string>
#include <vector>

#include "platform/testsupport/References.h"

namespace orvtest {

class CHostScriptChild {
 public:
  // Runs python on the script with the arguments; NextLine waits up to lineTimeoutMs for a line.
  CHostScriptChild(const std::string& script, const std::vector<std::string>& arguments, int lineTimeoutMs)
      : m_lineTimeoutMs(lineTimeoutMs) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    m_pid = ::fork();
    if (m_pid == 0) {
      ::dup2(fds[1], 1);
      ::close(fds[0]);
      ::close(fds[1]);
      std::vector<char*> argv{const_cast<char*>(kPython), const_cast<char*>(script.c_str())};
      for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(kPython, argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    m_fd = fds[0];
    ::fcntl(m_fd, F_SETFL, O_NONBLOCK);
  }
  CHostScriptChild(const CHostScriptChild&) = delete;
  CHostScriptChild& operator=(const CHostScriptChild&) = delete;
  ~CHostScriptChild() {
    if (m_fd >= 0) ::close(m_fd);
    if (m_pid > 0 && !m_bEnded) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  // The next whole line, running the event loop meanwhile; empty after the time-out or at the end.
  std::string NextLine() {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < m_lineTimeoutMs) {
      if (const std::size_t end = m_output.find('\n'); end != std::string::npos) {
        std::string line = m_output.substr(0, end);
        m_output.erase(0, end + 1);
        return line;
      }
      char buffer[4096];
      const long n = ::read(m_fd, buffer, sizeof buffer);
      if (n > 0) {
        m_output.append(buffer, static_cast<std::size_t>(n));
        m_all.append(buffer, static_cast<std::size_t>(n));
        continue;
      }
      if (n == 0) break;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return {};
  }
  // The exit status (after the rest of the output).
  int Wait() {
    while (!NextLine().empty()) {
    }
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_bEnded = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  const std::string& Output() const { return m_all; }

 private:
  pid_t m_pid = -1;
  int m_fd = -1;
  bool m_bEnded = false;
  int m_lineTimeoutMs;
  std::string m_output, m_all;
};

}  // namespace orvtest
