// The cumulative histogram job of an engine.
#include <algorithm>

#include "foundation/GuidString.h"
#include "foundation/SmartLog.h"
#include "rendering/engine/CumulativeFrequencyTableResult.h"
#include "rendering/engine/RavoEMainWnd.h"
#include "rendering/engine/RavoEngine.h"

int CRavoEngine::MakeCumulativeFrequencyTable(std::string& rstrJobName, const std::string& strEncodedMetaData) {
  CSmartLog_ log(m_iLogChannel, L"Hg01| CRavoEngine::MakeCumulativeFrequencyTable()");
  auto pParams = std::make_unique<CMakeCumulativeFrequencyTableParams>();
  pParams->strThreadId = "MakeCumulativeFrequencyTable" + MakeGuidString();
  pParams->m_strEncodedMetaData = strEncodedMetaData;
  rstrJobName = pParams->strThreadId;
  Enqueue(rstrJobName, &CRavoEngine::InsiderMakeCumulativeFrequencyTable, std::move(pParams));
  return 0;
}

int CRavoEngine::InsiderMakeCumulativeFrequencyTable(ThreadQueueParam* pvParams) {
  CSmartLog_ log(m_iLogChannel, L"Hg02| CRavoEngine::InsiderMakeCumulativeFrequencyTable(pvParams = %p)",
                 static_cast<void*>(pvParams));
  const auto* pParams = dynamic_cast<CMakeCumulativeFrequencyTableParams*>(pvParams);
  auto pResult = std::make_unique<CCumulativeFrequencyTableResult>();
  if (pParams) {
    pResult->m_strThreadId = pParams->strThreadId;
    pResult->m_strEncodedMetaData = pParams->m_strEncodedMetaData;
  }
  pResult->strInstanceId = m_strInstanceId;
  m_progress0.m_pOwner = m_pwnd;
  m_progress0.m_piAbort = nullptr;
  m_progress0.m_llJobKind = kProgressLoadVolume;
  m_progress0.m_fRangeStart = 80.0f;
  m_progress0.m_fRangeEnd = 100.0f;
  m_progress0.m_progress.strInstanceId = m_strInstanceId;
  auto finish = [&](int iResult) {
    if (m_pwnd)
      m_pwnd->OnMessageMakeCumulativeFrequencyTableThreadEnd(static_cast<WPARAM>(static_cast<std::uint32_t>(iResult)),
                                                             reinterpret_cast<LPARAM>(pResult.release()));
    return iResult;
  };
  if (pvParams && pvParams->IsAborted()) {
    log.PrintfToWide("Hg03| Already Aborted.");
    return finish(-1);
  }
  // Only a volume that loaded successfully is counted.
  if (!m_bVolumeLoaded) {
    log.PrintfToWide("Hg04| Volume is not yet loaded.");
    return finish(-1);
  }
  pResult->pTable = GetpNewCumulativeFrequencyTable(m_pvssVolumeForSlice->m_ptData, m_pvssVolumeForSlice->m_llCount);
  m_progress0.Report(100.0);
  if (!pResult->pTable) {
    log.PrintfToWide("Hg05| No table was made.");
    return finish(-1);
  }
  log.PrintfToWide("Hg06| %s, metadata of %d bytes", pResult->m_strThreadId.c_str(),
                   static_cast<int>(pResult->m_strEncodedMetaData.size()));
  return finish(0);
}

std::unique_ptr<CArray1D<std::uint64_t>> CRavoEngine::GetpNewCumulativeFrequencyTable(const short* psSamples,
                                                                                      long long llCount) {
  CSmartLog_ log(-1, L"Hg07| CRavoEngine::GetpNewCumulativeFrequencyTable()");
  if (!psSamples) return nullptr;
  auto pTable = std::make_unique<CArray1D<std::uint64_t>>(0, 7999);
  log.PrintfToWide("Hg08| Make Complete Freq. Table");
  std::uint64_t* counts = pTable->m_ptData;
  for (long long i = 0; i < llCount; ++i) ++counts[std::clamp<int>(psSamples[i], 0, 7999)];
  log.PrintfToWide("Hg09| Integrating");
  for (int i = 1; i < 8000; ++i) counts[i] += counts[i - 1];
  return pTable;
}
