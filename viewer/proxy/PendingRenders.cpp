#include "viewer/proxy/PendingRenders.h"

void CPendingRenders::Supersede(const std::wstring& szUID, bool bHighResolution, const CancelFunc& cancel) {
  const auto it = m_map.find(szUID);
  if (it == m_map.end()) return;
  std::deque<std::string>& jobs = it->second;
  const std::size_t keep = bHighResolution ? 0 : 1;
  while (jobs.size() > keep) {
    // Taken out before the call, so a cancel that re-enters sees the queue as it will be.
    const std::string oldest = std::move(jobs.front());
    jobs.pop_front();
    cancel(oldest);
  }
}

void CPendingRenders::Add(const std::wstring& szUID, const std::string& strThreadId) {
  m_map[szUID].push_back(strThreadId);
}

const std::deque<std::string>* CPendingRenders::Find(const std::wstring& szUID) const {
  const auto it = m_map.find(szUID);
  return it == m_map.end() ? nullptr : &it->second;
}
