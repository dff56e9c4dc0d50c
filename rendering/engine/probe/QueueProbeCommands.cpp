// Command list of the queue probe library (libRavoEQueueProbe.so): the library's "CancelJob"
// handler with test commands that make engines (not initialised) and queue test jobs on them, so
// that tests can cancel through the exports. Parameters of the test commands are texts with
// fields separated by '|'.
//   ProbeNewEngine               -> instance identifier
//   ProbeEnqueue  id|name|kind   -> "queued"; kind "hold" (runs until ProbeOpenGate or a stop
//                                   request), "poll" (runs until a stop request), "events" (raises
//                                   a progress event, runs until a stop request, then raises a
//                                   rendering-finished event of a 2 x 2 image and a progress
//                                   event) or "quick"
//   ProbeOpenGate id             -> "open"
//   ProbeWaitFor  id|line        -> "yes" once the engine's log holds the line, "no" after 30 s
//   ProbeLog      id             -> the engine's log: "start N", "end N aborted=0|1", "released N"
//   ProbeDelete   id             -> "deleted" once its jobs have ended
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "rendering/engine/ProgressPercentage.h"
#include "rendering/engine/RavoEMainWnd.h"
#include "rendering/engine/RavoEngine.h"
#include "rendering/engine/RenderedImageInfo.h"
#include "rendering/engine/ThreadQueue.h"
#include "rendering/frame/CommandTable.h"
#include "rendering/frame/RavoDFunctions.h"
#include "rendering/frame/RavoEApp.h"

namespace {

using namespace std::chrono_literals;

std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, '|')) parts.push_back(part);
  return parts;
}

// The log and the test jobs of one engine; it outlives the engine's queue.
class CProbeEngine {
 public:
  struct CParams : ThreadQueueParam {
    CParams(CProbeEngine* pEngine, std::string name) : m_pEngine(pEngine), m_strName(std::move(name)) {}
    ~CParams() override { m_pEngine->Log("released " + m_strName); }
    CProbeEngine* m_pEngine;
    std::string m_strName;
  };

  void Log(const std::string& line) {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_lines.push_back(line);
    }
    m_changed.notify_all();
  }
  std::string Lines() {
    std::lock_guard<std::mutex> lock(m_lock);
    std::string text;
    for (const std::string& line : m_lines) text += line + "\n";
    return text;
  }
  bool WaitFor(const std::string& line) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, 30s, [&] {
      for (const std::string& l : m_lines)
        if (l == line) return true;
      return false;
    });
  }
  void OpenGate() {
    {
      std::lock_guard<std::mutex> lock(m_lock);
      m_bGateOpen = true;
    }
    m_changed.notify_all();
  }

  int Hold(ThreadQueueParam* p) { return Run(p, true); }
  int Poll(ThreadQueueParam* p) { return Run(p, false); }
  // Events through the library's main window, as the engine's jobs raise them.
  int Events(ThreadQueueParam* p) {
    const auto* params = static_cast<CParams*>(p);
    CRavoEMainWnd* pWnd = g_pRavoEMainWnd.load();
    if (!pWnd) return -1;
    CProgressPair progress{50.0f, params->m_strName};
    pWnd->OnMessageProgress(kProgressLoadVolume, reinterpret_cast<LPARAM>(&progress));
    Run(p, false);
    auto pInfo = std::make_unique<RenderedImageInfo>();
    pInfo->iWidth = pInfo->iHeight = 2;
    pInfo->iBytePerPixel = 1;
    pInfo->pucImage = new unsigned char[4]{10, 20, 30, 40};
    pInfo->strThreadId = params->m_strName;
    pWnd->OnMessageRenderingThreadEnd(0, reinterpret_cast<LPARAM>(pInfo.release()));
    progress.fPercentage = 100.0f;
    pWnd->OnMessageProgress(kProgressLoadVolume, reinterpret_cast<LPARAM>(&progress));
    Log("raised " + params->m_strName);
    return 0;
  }
  int Quick(ThreadQueueParam* p) {
    const auto* params = static_cast<CParams*>(p);
    Log("start " + params->m_strName);
    Log("end " + params->m_strName + " aborted=" + (p->IsAborted() ? "1" : "0"));
    return 0;
  }

 private:
  // Polls its stop request (and the gate, when it waits for it) every millisecond, 30 s at most.
  int Run(ThreadQueueParam* p, bool bUntilGate) {
    const auto* params = static_cast<CParams*>(p);
    Log("start " + params->m_strName);
    const auto limit = std::chrono::steady_clock::now() + 30s;
    std::unique_lock<std::mutex> lock(m_lock);
    while (!p->IsAborted() && !(bUntilGate && m_bGateOpen) && std::chrono::steady_clock::now() < limit)
      m_changed.wait_for(lock, 1ms);
    lock.unlock();
    Log("end " + params->m_strName + " aborted=" + (p->IsAborted() ? "1" : "0"));
    return 0;
  }

  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::string> m_lines;
  bool m_bGateOpen = false;
};

std::mutex g_lockEngines;
std::map<std::string, std::unique_ptr<CProbeEngine>> g_engines;

CProbeEngine* Find(const std::string& id) {
  std::lock_guard<std::mutex> lock(g_lockEngines);
  const auto it = g_engines.find(id);
  return it == g_engines.end() ? nullptr : it->second.get();
}

std::string NewEngine(CRavoDFunctions&, const std::string&) {
  CRavoEApp* pApp = GetRavoEApp();
  const std::string id = pApp->NewEngine();
  std::lock_guard<std::mutex> lock(g_lockEngines);
  g_engines[id] = std::make_unique<CProbeEngine>();
  return id;
}

std::string Enqueue(CRavoDFunctions&, const std::string& param) {
  const std::vector<std::string> f = Split(param);
  CProbeEngine* pEngine = f.size() == 3 ? Find(f[0]) : nullptr;
  if (!pEngine) return "no engine";
  CRavoEngine* pQueue = GetRavoEApp()->FindEngine(f[0]);
  if (!pQueue) return "no engine";
  const auto job = f[2] == "hold"     ? &CProbeEngine::Hold
                   : f[2] == "poll"   ? &CProbeEngine::Poll
                   : f[2] == "events" ? &CProbeEngine::Events
                                      : &CProbeEngine::Quick;
  pQueue->EnqueueJob(f[1], [pEngine, job](ThreadQueueParam* p) { return (pEngine->*job)(p); },
                     std::make_unique<CProbeEngine::CParams>(pEngine, f[1]));
  return "queued";
}

std::string OpenGate(CRavoDFunctions&, const std::string& param) {
  CProbeEngine* pEngine = Find(param);
  if (!pEngine) return "no engine";
  pEngine->OpenGate();
  return "open";
}

std::string WaitFor(CRavoDFunctions&, const std::string& param) {
  const std::vector<std::string> f = Split(param);
  CProbeEngine* pEngine = f.size() == 2 ? Find(f[0]) : nullptr;
  return pEngine && pEngine->WaitFor(f[1]) ? "yes" : "no";
}

std::string Log(CRavoDFunctions&, const std::string& param) {
  CProbeEngine* pEngine = Find(param);
  return pEngine ? pEngine->Lines() : "no engine";
}

std::string Delete(CRavoDFunctions&, const std::string& param) {
  if (!Find(param)) return "no engine";
  // The engine's queue goes first: its jobs and their records still use the probe's log.
  GetRavoEApp()->DeleteEngine(param);
  std::lock_guard<std::mutex> lock(g_lockEngines);
  g_engines.erase(param);
  return "deleted";
}

}  // namespace

void FillRavoCommandTable(CRavoCommandTable& table) {
  table.Add("CancelJob", &CRavoDFunctions::CancelJob);
  table.Add("ProbeNewEngine", &NewEngine);
  table.Add("ProbeEnqueue", &Enqueue);
  table.Add("ProbeOpenGate", &OpenGate);
  table.Add("ProbeWaitFor", &WaitFor);
  table.Add("ProbeLog", &Log);
  table.Add("ProbeDelete", &Delete);
}

std::unique_ptr<CWndObject> CreateRavoEMainWnd() { return CRavoEMainWnd::Create(); }
