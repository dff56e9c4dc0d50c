// The progress reporter of long jobs. A job sets the range, the job kind, the instance
// identifier and the abort reference, then reports 0 to 100; each change of the whole percent
// raises one "OnProgress" event through the library's main window, on the reporting thread.
//
//   progress.m_fRangeStart = 80.0f;  progress.m_fRangeEnd = 100.0f;   // report 50 -> 90 %
//   if (!progress.Report(50.0)) return;                                // asked to stop
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "rendering/volume/CallBack.h"

class CRavoEMainWnd;

// What the progress handler receives: the current percentage and the engine's instance identifier.
struct CProgressPair {
  float fPercentage = -1.0f;
  std::string strInstanceId;
};

// Job kinds of the progress event.
enum : std::int64_t { kProgressLoadVolume = 0, kProgressCreateMovie = 1, kProgressMakeAirwayMarking = 2 };

// The whole part of a percentage, truncated toward zero (values beyond any percentage are clamped).
int WholePercent(float fPercentage);

// Raises "OnProgress" through the library's main window; nothing when there is none.
void RaiseProgressEvent(std::int64_t llJobKind, const CProgressPair& pair);

template <class TEngine>
class CProgressPercentage : public CCallBack {
 public:
  explicit CProgressPercentage(CRavoEMainWnd* pOwner) : m_pOwner(pOwner) {}
  ~CProgressPercentage() override = default;

  // dPercent 0 to 100 within the range. Raises an event when the whole percent differs from the
  // last one this reporter raised. False when the job is asked to stop.
  bool Report(double dPercent) {
    const double dStart = m_fRangeStart;
    const double dEnd = m_fRangeEnd;
    m_progress.fPercentage = static_cast<float>(dStart + (dEnd - dStart) * (dPercent / 100.0));
    const int iWhole = WholePercent(m_progress.fPercentage);
    if (iWhole != m_iLastReportedPercent) {
      RaiseProgressEvent(m_llJobKind, m_progress);
      m_iLastReportedPercent = iWhole;
    }
    return m_piAbort == nullptr || m_piAbort->load(std::memory_order_relaxed) == 0;
  }
  bool Progress(double dPercent) override { return Report(dPercent); }

  // Hands the reporter to a job: its owner, its stop request (none: null), its kind, the range
  // its 0 to 100 % map into and the engine's instance identifier.
  void Start(CRavoEMainWnd* pOwner, std::atomic<std::int32_t>* piAbort, std::int64_t llJobKind, float fRangeStart,
             float fRangeEnd, const std::string& strInstanceId) {
    m_pOwner = pOwner;
    m_piAbort = piAbort;
    m_llJobKind = llJobKind;
    m_fRangeStart = fRangeStart;
    m_fRangeEnd = fRangeEnd;
    m_progress.strInstanceId = strInstanceId;
  }

  CRavoEMainWnd* m_pOwner;
  std::atomic<std::int32_t>* m_piAbort = nullptr;
  CProgressPair m_progress;  // current percentage and instance identifier
  float m_fRangeStart = 0.0f;
  float m_fRangeEnd = 100.0f;
  std::int64_t m_llJobKind = kProgressLoadVolume;
  // Kept per reporter, so one job's or engine's reports never hold back another's events.
  int m_iLastReportedPercent = -1;
};
