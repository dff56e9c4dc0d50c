// The job queue of a rendering engine. An event-loop thread starts the queued jobs one after
// another, first in first out, each on a thread of its own, so that at most one job of a queue
// runs at any time. A job is named; the name is its identity for cancellation.
//
//   class CEngine : public CThreadQueue<CEngine> {
//     int Job(ThreadQueueParam* pParams);          // runs on the job thread
//   };
//   engine.Enqueue("Job_1", &CEngine::Job, std::make_unique<CJobParams>());
//   engine.CancelJob("Job_1");                      // dropped when queued, asked to stop when running
//
// Locks: the job lock before the queue lock, never the other way round. A job thread holds the
// job lock for the whole run of its job, so shutting a queue down waits for the running job and
// must never be started on that job's own thread (for instance from an event callback it raised).
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Base of every job's parameter record.
class ThreadQueueParam {
 public:
  ThreadQueueParam() = default;
  ThreadQueueParam(const ThreadQueueParam&) = default;
  ThreadQueueParam& operator=(const ThreadQueueParam&) = default;
  virtual ~ThreadQueueParam() = default;

  // True when the job was asked to stop (never while queued).
  bool IsAborted() const { return m_piAbort != nullptr && m_piAbort->load(std::memory_order_relaxed) != 0; }

  // The queue's abort flag from the moment the job starts; null while it is queued.
  std::atomic<std::int32_t>* m_piAbort = nullptr;
};

class CThreadQueueCore;

// One queued job: its queue, its parameters (owned), its name and the function that runs it.
struct ThreadQueueJob {
  CThreadQueueCore* pQueue = nullptr;
  std::unique_ptr<ThreadQueueParam> pParams;
  std::string strName;
  std::function<int(ThreadQueueParam*)> function;  // its status is ignored
};

// Everything of the queue that does not depend on the engine type.
class CThreadQueueCore {
 public:
  CThreadQueueCore(const CThreadQueueCore&) = delete;
  CThreadQueueCore& operator=(const CThreadQueueCore&) = delete;
  // Forbids new jobs, clears the queue, asks the running job to stop and waits for the event loop
  // (and with it the running job) to end.
  virtual ~CThreadQueueCore();

  // Removes and deletes the first queued job of that name; when the name is the running job's,
  // sets the running job's abort flag instead (the queued one stays). Does not wait.
  void CancelJob(const std::string& strName);
  // The names of the queued jobs, first to start first.
  std::vector<std::string> GetQueuedJobNames();
  // Deletes every queued job (also one named like the running job) and sets the running job's
  // abort flag. Does not wait.
  void ClearQueue();
  // Ends job processing for good: clears the queue, forbids new jobs, asks the running job to stop
  // and waits until it and the event loop have ended. Jobs queued afterwards never start; they
  // stay queued until the queue is cleared again or destroyed.
  void ShutDownEventLoop();

  // Appends a job and wakes the event loop; the queue owns the parameters from now on.
  void EnqueueJob(const std::string& strName, std::function<int(ThreadQueueParam*)> function,
                  std::unique_ptr<ThreadQueueParam> pParams);

 protected:
  // Starts the event-loop thread (throws std::system_error when it cannot be made).
  CThreadQueueCore();

 private:
  enum class Wake { JobEnded, QueueUpdated, ShutDown };

  void EventLoop();
  void StartNextJob();
  void ReleaseJob();
  static void JobThreadStart(ThreadQueueJob* pJob);
  // Unlinks the first queued job of that name and hands it over; null when there is none.
  // The caller holds the queue lock.
  std::unique_ptr<ThreadQueueJob> RemoveJob(const std::string& strName);

  // The four auto-reset events; a wait on several serves the first signalled in Wake order.
  void SetEvent(bool CThreadQueueCore::*pFlag);
  Wake WaitForEvents();
  void WaitForJobStarted();

  std::mutex m_eventLock;
  std::condition_variable m_eventCondition;
  bool m_bJobStarted = false;
  bool m_bQueueUpdated = false;
  bool m_bJobEnded = false;
  bool m_bShutDown = false;

  std::mutex m_queueLock;  // the FIFO, the running job's name and record, the abort flag
  std::thread m_eventLoopThread;
  std::atomic<std::int32_t> m_iForbidNewThread{0};
  std::list<std::unique_ptr<ThreadQueueJob>> m_fifo;

  std::mutex m_jobLock;  // held by a job thread while its job runs
  std::string m_strRunningJobName;
  // The job that was started last, until its end has been handled (its thread joined): while it
  // is set no other job starts, and it is released exactly once.
  std::unique_ptr<ThreadQueueJob> m_pRunningJob;
  std::thread m_jobThread;
  std::atomic<std::int32_t> m_iAbort{0};
};

// The queue over an engine type: jobs are member functions of the engine.
template <class TEngine>
class CThreadQueue : public CThreadQueueCore {
 public:
  using JobFunction = int (TEngine::*)(ThreadQueueParam* pParams);

  // Appends a job that runs (engine.*pfnJob)(parameters) on a job thread.
  void Enqueue(const std::string& strName, JobFunction pfnJob, std::unique_ptr<ThreadQueueParam> pParams) {
    TEngine* pEngine = static_cast<TEngine*>(this);
    EnqueueJob(strName, [pEngine, pfnJob](ThreadQueueParam* p) { return (pEngine->*pfnJob)(p); },
               std::move(pParams));
  }

 protected:
  CThreadQueue() = default;
  // An engine whose jobs use its own members calls ShutDownEventLoop in its destructor, before
  // those members go.
  ~CThreadQueue() override = default;
};
