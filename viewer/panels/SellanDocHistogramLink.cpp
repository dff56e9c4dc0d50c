/*
 * Lets the histogram panes read and change a CSellanDoc through the IHistogramDocument interface
 * without knowing its class. The factory at the end checks the document's class and wraps it. The
 * link keeps no values of its own: getters answer what the document holds at that moment and
 * setters write straight into it. The axis and interaction setters only store their value, so a
 * caller that wants a redraw asks for it through UpdateAllViews.
 */
#include "viewer/panels/SellanDocHistogramLink.h"

#include "nodetree/Node.h"
#include "viewer/core/ImageFilterSetNames.h"
#include "viewer/document/SellanDoc.h"

namespace {

class CSellanDocHistogramLink : public IHistogramDocument {
 public:
  explicit CSellanDocHistogramLink(CSellanDoc& doc) : m_doc(doc) {}
  // When the collection has no current set, the one stored under XYZ_IMAGE_FILTERS stands in for
  // it.
  CImageFilters* GetCurrentImageFilters() override {
    if (CImageFilters* pCurrent = m_doc.m_imageFilterCollection.GetCurrent()) return pCurrent;
    return m_doc.m_imageFilterCollection.Lookup(XYZ_IMAGE_FILTERS);
  }
  const CHounsfieldUnits& GetHounsfieldUnits() const override { return m_doc.m_hounsfieldUnits; }
  int GetHistogramAxis() const override { return m_doc.m_iHistogramAxis; }
  void SetHistogramAxis(int iAxis) override { m_doc.m_iHistogramAxis = iAxis; }
  BOOL IsVolumeLoaded() const override { return m_doc.m_bVolumeLoaded; }
  const std::vector<std::uint32_t>& GetVOIColors() const override { return m_doc.m_vecVOIColors; }
  const std::vector<double>& GetVOIOpacities() const override { return m_doc.m_vecVOIOpacities; }
  CMultiVOI& GetVOIs() override { return m_doc.m_vois; }
  double GetWindowWidthStep() const override { return m_doc.m_iWindowWidthStep; }
  double GetWindowLevelStep() const override { return m_doc.m_iWindowLevelStep; }
  double GetSharpnessStep() const override { return m_doc.m_dWindowSharpnessStep; }
  // Image windows draw quickly while it is set.
  void SetInteractiveAdjustment(BOOL bInteractive) override { m_doc.CEngineDocument::m_bInteracting = bInteractive != FALSE; }
  // The filter series of the 3D display: its rendering method (0 the volumes of interest).
  int GetVolumeDisplayType() const override { return static_cast<int>(m_doc.m_ravoImageData.uiRenderingMethod); }
  void ApplyVOILut(BOOL bModified, BOOL bRefresh) override { m_doc.ApplyMarkingLUT(bModified, bRefresh); }
  // The preset goes through its node form and back, so the result carries what ToNode writes and
  // ReadXML reads, not a direct copy of voi.
  CVOI2 MakeDefaultVOI() const override {
    const CVOIPreset& t = m_doc.m_voiDefault;
    const CVOI2 voi(t.iWindowLevel, t.iWindowWidth, t.fSharpness, t.enumType, t.fOpacity, t.crLeft, t.crRight,
                    t.strName, 0, 7999);
    CVOI2 fresh;
    fresh.ReadXML(voi.ToNode());
    return fresh;
  }
  void AddFilterPreset(BOOL bSlice, BOOL bRavo, CWnd* pParent) override {
    m_doc.AddFilterPreset(bSlice, bRavo, pParent, TRUE);
  }
  void UpdateAllViews(LPARAM lHint) override { m_doc.UpdateAllViews(nullptr, lHint, nullptr); }
  void SetModifiedFlag(BOOL bModified) override { m_doc.SetModifiedFlag(bModified); }
  void AutoAdjustContrast(CDensityConversion* pConversion) override { m_doc.AutoAdjustContrast(pConversion); }
  CCmdTarget* GetMainWnd() const override { return m_doc.GetMainWindow(); }
  // The view is known to the collection by its pointer alone, so the same pView has to be passed
  // for both calls.
  void ObserveFilterChains(IImageFilterView* pView, bool bObserve) override {
    if (bObserve)
      m_doc.m_imageFilterCollection.RegisterView(pView);
    else
      m_doc.m_imageFilterCollection.UnregisterView(pView);
  }

 private:
  // Not owned: the document has to outlive the link.
  CSellanDoc& m_doc;
};

}  // namespace

// A null pDocument also gives null, because the cast of a null pointer is null. The caller owns
// the link but not the document.
std::unique_ptr<IHistogramDocument> CreateSellanDocHistogramLink(CDocument* pDocument) {
  auto* pDoc = dynamic_cast<CSellanDoc*>(pDocument);
  if (!pDoc) return nullptr;
  return std::make_unique<CSellanDocHistogramLink>(*pDoc);
}
