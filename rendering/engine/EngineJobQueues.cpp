#include "rendering/engine/EngineJobQueues.h"

#include <map>
#include <mutex>

#include "rendering/engine/ThreadQueue.h"

namespace {

std::mutex g_lockQueues;
std::map<std::string, CThreadQueueCore*>& Queues() {
  static std::map<std::string, CThreadQueueCore*> queues;
  return queues;
}

}  // namespace

void RegisterEngineJobQueue(const std::string& strInstanceId, CThreadQueueCore* pQueue) {
  std::lock_guard<std::mutex> lock(g_lockQueues);
  Queues()[strInstanceId] = pQueue;
}

void UnregisterEngineJobQueue(const std::string& strInstanceId) {
  std::lock_guard<std::mutex> lock(g_lockQueues);
  Queues().erase(strInstanceId);
}

bool CancelEngineJob(const std::string& strInstanceId, const std::string& strJobName) {
  // Cancelling never waits for a job, so the queue may be used under the lock: an engine cannot
  // go away in between.
  std::lock_guard<std::mutex> lock(g_lockQueues);
  const auto it = Queues().find(strInstanceId);
  if (it == Queues().end() || !it->second) return false;
  it->second->CancelJob(strJobName);
  return true;
}
