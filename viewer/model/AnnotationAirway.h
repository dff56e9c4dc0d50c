// CAnnotationAirway: the box the airway tool drags over an airway slice to mark the airway. It is a
// rectangle (geometry, handles, tracking, hit testing and statistics are the rectangle's) that is
// drawn only while it is being dragged: a complete box draws nothing, a drawn one shows its
// outline without handles or label. Its visibility is the document's airway-marking switch:
// SetVisible stores the flag, sets the document's display flag and updates every view with
// RAVO | X | Y | Z | RENDER (0xF8).
//   XML: ANNOTATION (value "CAnnotationAirway", uid, version) with bVisible, bLocked, szComments,
//   dtDate, bShowTextOutline and bShowText only; reading sets visibility through SetVisible, then
//   completes the box (size 0) and updates its label.
//   Run-time class: the rectangle's, so type tests for CAnnotationRectangle hold. The marking
//   collection creates boxes by the name "CAnnotationAirway", entered in the class list with a
//   factory that hands the box the document registered with SetCreationDocument (none: the box
//   has no document and only stores its flags).
//   New boxes: visible, comment "Airway", an 18-point label font at the screen's resolution.
// UI thread only.
#pragma once
#include "viewer/model/AnnotationRectangle.h"

// What a box needs of the document: its airway-marking display flag and view updates.
class IAirwayMarkingDocument {
 public:
  virtual ~IAirwayMarkingDocument() = default;
  virtual void SetShowAirwayMarking(BOOL bShow) = 0;
  // Every view gets the hint (no sender, no hint object).
  virtual void UpdateAllViews(LPARAM lHint) = 0;
};

class CAnnotationAirway : public CAnnotationRectangle {
 public:
  // RAVO | X | Y | Z | RENDER.
  static constexpr LPARAM kMarkingHint = 0xF8;

  CAnnotationAirway(const C3DVectorD& normal, const C3DVectorD& point, const std::wstring& strVolumeState,
                    const std::wstring& strMeta, IAirwayMarkingDocument* pDocument);
  ~CAnnotationAirway() override = default;

  // The document boxes created by name receive (null: none); the document outlives them.
  static void SetCreationDocument(IAirwayMarkingDocument* pDocument);
  static IAirwayMarkingDocument* GetCreationDocument();

  std::wstring GetTypeName() const override { return L"CAnnotationAirway"; }
  void SetVisible(BOOL bShow) override;
  void Draw2D(const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC, DWORD dwFlags) override;
  void FillPropertyGrid(CPropertyGridItem* pCategory) override;
  std::wstring GetXML() const override;
  void SetFromXML(const std::wstring& text) override;

  IAirwayMarkingDocument* GetDocument() const { return m_pDocument; }

 private:
  IAirwayMarkingDocument* m_pDocument = nullptr;
};
