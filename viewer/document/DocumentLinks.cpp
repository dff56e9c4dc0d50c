/*
 * Puts the concrete rendering proxy and data-management client behind the interfaces the document
 * works with, so that the document holds neither concrete type. Each adapter owns its partner by
 * value and forwards calls on the caller's thread, adding no state, checks or ordering of its own.
 * The two factories at the end are the way in, and the caller owns what they return.
 */
#include "viewer/document/DocumentLinks.h"

#include "datamgmt/Korvolink.h"
#include "viewer/proxy/RenderingEngine.h"

namespace {

class CProxyEngine : public IDocumentEngine {
 public:
  BOOL Initialize(CEngineDocument* pDoc) override { return m_engine.Initialize_(pDoc); }
  BOOL FinalizeEngine() override { return m_engine.FinalizeEngine() ? TRUE : FALSE; }
  BOOL ReleaseVolume() override { return m_engine.ReleaseVolume() ? TRUE : FALSE; }
  // The engine gets bare pointers into the caller's strings, which hold only while those strings
  // live unchanged.
  BOOL LoadVolume(const std::wstring& strPath, const std::wstring& strStatusID, double dWindowWidth,
                  double dWindowCenter, const std::wstring& strMetaData) override {
    return m_engine.LoadVolume(strPath.c_str(), strStatusID.c_str(), dWindowWidth, dWindowCenter,
                               strMetaData.c_str())
               ? TRUE
               : FALSE;
  }
  void RequestCumulativeFrequencyTable() override { m_engine.GetCumulativeFrequencyTable(); }
  void Shutdown() override { m_engine.Shutdown(); }
  void SetLUT(const std::uint32_t* prgbLUT, const double* pdAlpha, int iSize) override {
    m_engine.SetLUT(prgbLUT, pdAlpha, iSize);
  }
  void SetLUTForMarking(const CLutForMarking& lut, int iSegment) override { m_engine.SetLUTForMarking(lut, iSegment); }
  BOOL MakeAirwayMarking(const C3DVectorD& v3ddmmPoi, const C3DVectorD& v3ddRight, const C3DVectorD& v3ddFore,
                         const C3DVectorD& v3ddUp, const std::vector<C3DVectorD>& vecBoundingPoints,
                         int iLevelCountMarked, double dmm2MarkMin, double dmm2MarkStep, BOOL bIsFromState) override {
    // The flag is compared with FALSE, so any non-zero BOOL counts as set: 2 arrives as true.
    return m_engine.MakeAirwayMarking(v3ddmmPoi, v3ddRight, v3ddFore, v3ddUp, vecBoundingPoints,
                                      iLevelCountMarked, dmm2MarkMin, dmm2MarkStep, bIsFromState != FALSE)
               ? TRUE
               : FALSE;
  }
  void RemoveAirwayMarking() override { m_engine.RemoveAirwayMarking(); }
  // The interface returns nothing here, so the engine's result is dropped and a caller cannot
  // learn of it.
  void LoadImplant(const IImplantRenderSource& implant) override { static_cast<void>(m_engine.LoadImplant(implant)); }
  void UnloadImplant(const std::wstring& strUID) override { m_engine.UnloadImplant(strUID); }
  // Points into this adapter: the pointer dangles once the document's engine object is destroyed,
  // so it must not be kept longer or deleted.
  CRenderingEngine* GetRenderingEngine() override { return &m_engine; }
  bool GetAutoGrayScaleAdjustmentParams(double& dWindowCenter, double& dWindowWidth) override {
    return m_engine.GetAutoGrayScaleAdjustmentParams(dWindowCenter, dWindowWidth);
  }

 private:
  CRenderingEngine m_engine;
};

class CKorvolinkClient : public IDataClient {
 public:
  explicit CKorvolinkClient(const std::wstring& strUri) : m_client(strUri, L"SLNR", false) {}
  bool IsReady() const override { return m_client.IsReady(); }
  std::wstring OwnCtTaskData(const std::string& strCtTaskId) override { return m_client.OwnCtTaskData(strCtTaskId); }
  bool AbandonCtTaskData(const std::string& strCtTaskId) override { return m_client.AbandonCtTaskData(strCtTaskId); }

 private:
  CKorvolink m_client;
};

}  // namespace

std::unique_ptr<IDocumentEngine> MakeRenderingEngine() { return std::make_unique<CProxyEngine>(); }

// Never returns null, even when the client could not get ready; callers must ask IsReady before
// keeping it.
std::unique_ptr<IDataClient> MakeKorvolinkClient(const std::wstring& strUri) {
  return std::make_unique<CKorvolinkClient>(strUri);
}
