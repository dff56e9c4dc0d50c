#include "rendering/engine/ThreadQueue.h"

#include <cstdio>
#include <exception>
#include <system_error>
#include <utility>

#include "foundation/SmartLog.h"

CThreadQueueCore::CThreadQueueCore() { m_eventLoopThread = std::thread(&CThreadQueueCore::EventLoop, this); }

CThreadQueueCore::~CThreadQueueCore() {
  std::puts("~CThreadQueue()");
  m_iForbidNewThread = 1;
  ClearQueue();
  SetEvent(&CThreadQueueCore::m_bShutDown);
  if (m_eventLoopThread.joinable()) m_eventLoopThread.join();
  // Jobs queued after a shutdown go with the FIFO.
}

void CThreadQueueCore::EnqueueJob(const std::string& strName, std::function<int(ThreadQueueParam*)> function,
                                  std::unique_ptr<ThreadQueueParam> pParams) {
  auto pJob = std::make_unique<ThreadQueueJob>();
  pJob->pQueue = this;
  pJob->pParams = std::move(pParams);
  pJob->strName = strName;
  pJob->function = std::move(function);
  {
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_fifo.push_back(std::move(pJob));
  }
  SetEvent(&CThreadQueueCore::m_bQueueUpdated);
}

void CThreadQueueCore::CancelJob(const std::string& strName) {
  std::unique_ptr<ThreadQueueJob> pRemoved;
  {
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (strName == m_strRunningJobName) {
      m_iAbort = 1;
      return;
    }
    pRemoved = RemoveJob(strName);
    // The record and its parameters are deleted here, still under the lock, as a queued job
    // never outlives its removal.
    pRemoved.reset();
  }
  SetEvent(&CThreadQueueCore::m_bQueueUpdated);
}

std::vector<std::string> CThreadQueueCore::GetQueuedJobNames() {
  std::lock_guard<std::mutex> lock(m_queueLock);
  std::vector<std::string> names;
  for (const auto& job : m_fifo) names.push_back(job->strName);
  return names;
}

void CThreadQueueCore::ClearQueue() {
  std::lock_guard<std::mutex> lock(m_queueLock);
  m_fifo.clear();
  m_iAbort = 1;
}

void CThreadQueueCore::ShutDownEventLoop() {
  ClearQueue();
  m_iForbidNewThread = 1;
  ClearQueue();
  SetEvent(&CThreadQueueCore::m_bShutDown);
  if (m_eventLoopThread.joinable()) m_eventLoopThread.join();
}

std::unique_ptr<ThreadQueueJob> CThreadQueueCore::RemoveJob(const std::string& strName) {
  for (auto it = m_fifo.begin(); it != m_fifo.end(); ++it) {
    if ((*it)->strName == strName) {
      std::unique_ptr<ThreadQueueJob> pJob = std::move(*it);
      m_fifo.erase(it);
      return pJob;
    }
  }
  return nullptr;
}

// ---- events ---------------------------------------------------------------------------------

void CThreadQueueCore::SetEvent(bool CThreadQueueCore::*pFlag) {
  {
    std::lock_guard<std::mutex> lock(m_eventLock);
    this->*pFlag = true;
  }
  m_eventCondition.notify_all();
}

CThreadQueueCore::Wake CThreadQueueCore::WaitForEvents() {
  std::unique_lock<std::mutex> lock(m_eventLock);
  m_eventCondition.wait(lock, [this] { return m_bJobEnded || m_bQueueUpdated || m_bShutDown; });
  // A job's end is served before a queue update, so it is released before the next one starts.
  if (m_bJobEnded) {
    m_bJobEnded = false;
    return Wake::JobEnded;
  }
  if (m_bQueueUpdated) {
    m_bQueueUpdated = false;
    return Wake::QueueUpdated;
  }
  m_bShutDown = false;
  return Wake::ShutDown;
}

void CThreadQueueCore::WaitForJobStarted() {
  std::unique_lock<std::mutex> lock(m_eventLock);
  m_eventCondition.wait(lock, [this] { return m_bJobStarted; });
  m_bJobStarted = false;
}

// ---- threads --------------------------------------------------------------------------------

void CThreadQueueCore::EventLoop() {
  // The loop keeps the normal priority: it only dispatches, and a lowered priority lets busy
  // threads elsewhere hold back every job start.
  CSmartLog_ log(0, L"Jq01| CThreadQueue::EventLoop()");
  for (;;) {
    switch (WaitForEvents()) {
      case Wake::JobEnded:
        ReleaseJob();
        SetEvent(&CThreadQueueCore::m_bQueueUpdated);
        break;
      case Wake::QueueUpdated:
        StartNextJob();
        break;
      case Wake::ShutDown:
        ReleaseJob();  // waits for a running job to end
        return;
    }
  }
}

void CThreadQueueCore::StartNextJob() {
  if (m_iForbidNewThread != 0) {
    std::puts("m_iForbidNewThread != 0");
    return;
  }
  // A job still runs: its end sets the queue-updated event again.
  if (!m_jobLock.try_lock()) return;
  m_jobLock.unlock();

  std::lock_guard<std::mutex> lock(m_queueLock);
  if (m_pRunningJob || m_fifo.empty()) return;
  m_pRunningJob = std::move(m_fifo.front());
  m_fifo.pop_front();
  m_iAbort = 0;
  m_strRunningJobName = m_pRunningJob->strName;
  if (m_pRunningJob->pParams) m_pRunningJob->pParams->m_piAbort = &m_iAbort;
  try {
    m_jobThread = std::thread(&CThreadQueueCore::JobThreadStart, m_pRunningJob.get());
  } catch (const std::system_error& e) {
    CSmartLog_ log(0);
    log.Printf(CSmartLog_::kMessagesOn, "");
    log.PrintfToWide("Jq02| CThreadQueue: the job \"%s\" was dropped: no thread (%s)", m_strRunningJobName.c_str(),
                     e.what());
    m_pRunningJob.reset();
    m_strRunningJobName.clear();
    SetEvent(&CThreadQueueCore::m_bQueueUpdated);
    return;
  }
  // The new thread takes only the job lock before it signals, so waiting under the queue lock is safe.
  WaitForJobStarted();
}

void CThreadQueueCore::ReleaseJob() {
  std::lock_guard<std::mutex> jobLock(m_jobLock);
  if (!m_jobThread.joinable()) return;
  m_jobThread.join();
  std::unique_ptr<ThreadQueueJob> pReleased;
  {
    std::lock_guard<std::mutex> lock(m_queueLock);
    pReleased = std::move(m_pRunningJob);
    m_strRunningJobName.clear();
  }
}

void CThreadQueueCore::JobThreadStart(ThreadQueueJob* pJob) {
  CThreadQueueCore* pQueue = pJob->pQueue;
  {
    std::lock_guard<std::mutex> jobLock(pQueue->m_jobLock);
    pQueue->SetEvent(&CThreadQueueCore::m_bJobStarted);
    // A job reports its own failures; whatever still escapes it must not end the process.
    try {
      pJob->function(pJob->pParams.get());
    } catch (const std::exception& e) {
      CSmartLog_ log(0);
      log.Printf(CSmartLog_::kMessagesOn, "");
      log.PrintfToWide("Jq03| Exception: %s", e.what());
    } catch (...) {
      CSmartLog_ log(0);
      log.Printf(CSmartLog_::kMessagesOn, "");
      log.PrintfToWide("Jq04| Unknown error.");
    }
  }
  pQueue->SetEvent(&CThreadQueueCore::m_bJobEnded);
}
