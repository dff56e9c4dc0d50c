// Outstanding asynchronous render jobs per requester: the proxy's m_mapPendingRenders. Keys are
// the requesting plane's szUID (ordinary case-sensitive order); each holds the job identifiers of
// its requests, oldest first. A finished job's identifier stays until a later request of the same
// plane cancels it.
//
// Before a request: Supersede cancels, through the given function and oldest first, every queued
// job of the plane when the request is high-resolution (the queue is left empty), else all but
// the newest. After an asynchronous low-resolution reply, Add appends its job identifier
// (creating the queue). So a plane holds at most two identifiers after a low-resolution request,
// and none after a high-resolution one. User-interface thread only; no lock.
#pragma once
#include <deque>
#include <functional>
#include <map>
#include <string>

class CPendingRenders {
 public:
  using CancelFunc = std::function<void(const std::string& strThreadId)>;

  void Supersede(const std::wstring& szUID, bool bHighResolution, const CancelFunc& cancel);
  void Add(const std::wstring& szUID, const std::string& strThreadId);

  // The queued identifiers of a plane, oldest first; null when the plane has no entry.
  const std::deque<std::string>* Find(const std::wstring& szUID) const;
  std::size_t PlaneCount() const { return m_map.size(); }

 private:
  std::map<std::wstring, std::deque<std::string>> m_map;
};
