// The job queues of the library's engines by instance identifier, for the commands that reach a
// queue by name ("CancelJob"). An engine registers its queue when it is made and removes it
// before it goes.
#pragma once
#include <string>

class CThreadQueueCore;

// Enters (or replaces) the queue under the identifier.
void RegisterEngineJobQueue(const std::string& strInstanceId, CThreadQueueCore* pQueue);
// Removes the identifier; an unknown one changes nothing.
void UnregisterEngineJobQueue(const std::string& strInstanceId);
// Cancels the job on the queue of the identifier (CThreadQueueCore::CancelJob). False, with nothing
// changed, when no queue is registered under it.
bool CancelEngineJob(const std::string& strInstanceId, const std::string& strJobName);
