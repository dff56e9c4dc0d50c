// CCurveData: the dental-arch curve. An ordered list of control points (volume millimetres) drawn
// on an axial image, from which the cross-section planes (perpendicular to the curve at a fixed
// interval), the panorama planes (one vertical strip per sample of the curve), the pseudo-panorama
// plane and the cross-section markers are built. The document keeps three curves by key and copies
// them with the assignment; a curve made by the collection or by dynamic creation has accuracy 0,
// no document and no key until assigned. Run-time class "CCurveData".
//   Coordinates: control points and lengths are millimetres; plane centres, widths and heights are
//   voxels; the axial frame is the curve's attitude (m_pAttitude, not owned), into which volume
//   voxels map along v3dright, v3dfore and v3dup, times fVoxelRatio, plus half the cuboid.
//   Every plane operation needs the attitude; the voxel size and volume size come from the
//   document (ICurveDocument), or 0.125 mm and an empty volume without one.
//   Views: registered views get the registered message WMU_UPDATE (wParam, lParam = hint) sent
//   synchronously by NotifyViews (all but the sender) and posted by PostToViews.
//   XML: WriteXML gives one CARDINAL_SPLINE element; ReadXML restores it (the parsed text of the
//   last read is kept process-wide: ViewerGlobals).
//   A cross-section or panorama strip exactly at the curve's end takes the end tangent of the last
//   segment (GetTangent there is the zero vector), so every plane built has a unit normal.
//   UI thread only.
#pragma once
#include <QRegion>
#include <list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "geometry/CardinalSpline.h"
#include "platform/crt/MsvcRand.h"
#include "viewer/model/AnnotationBase.h"
#include "viewer/model/Attitude.h"
#include "viewer/model/PropertyItem.h"
#include "viewer/model/SlicePlane.h"

class CCmdTarget;
class CCmdUI;
struct NMCOLORSELECT;
class CCrossSectionImageData;
class CPanoramaImageData;
class ICurveDocument;
class QFont;

// The trace of one cross-section on the axial plane (millimetres of the view plane).
struct XSecMarker {
  float fX0 = 0, fY0 = 0, fX1 = 0, fY1 = 0;
  BOOL bReversed = FALSE;  // the section's normal points against the reference direction
};

// State of a whole-curve or control-point drag.
struct TrackRecord {
  double dA = -1, dB = -1, dC = -1, dD = -1;
  int nCount = 0;
  std::vector<std::pair<float, float>> points;
  BOOL bDrawn = FALSE;
  void Reset() { *this = TrackRecord(); }
};

// round(percent x 255 / 100), halves away from zero, limited to 0..255.
int PercentToAlpha(double percent);

// The rectangle of a number label at the end A of a marker line running to B: beside A on the far
// side from B, touching the line's extension. The text is measured with the font.
QRectF PlaceLabelRect(const std::wstring& text, const QPointF& a, const QPointF& b, const QFont& font);

class CCurveData : public CAnnotationBase {
  DECLARE_SERIAL(CCurveData)

 public:
  CCurveData() : CCurveData(0.0, nullptr, std::wstring()) {}
  CCurveData(double fAccuracy, ICurveDocument* pDocument, const std::wstring& strKey);
  CCurveData(const CCurveData& other);
  CCurveData& operator=(const CCurveData& other);
  ~CCurveData() override = default;

  // C3DObjectBase / CAnnotationBase.
  int GetContextMenuIndex() const override { return 10; }
  int GetIconIndex() const override { return 12; }
  std::wstring GetTypeName() const override { return L"CCurveData"; }
  BOOL IsVisible() const override;
  BOOL IsSelected() const override { return m_bSelected && m_bCalculated ? TRUE : FALSE; }
  void SetSelected(BOOL bSelected) override { m_bSelected = bSelected; }
  void CopyFrom(const C3DObjectBase* pOther) override;
  void LoadSettings(HKEY hRoot, const std::wstring& strSubKey) override;
  void SaveSettings(HKEY hRoot, const std::wstring& strSubKey) override;
  int GetPointCount() const override { return static_cast<int>(m_arrControlPoints.size()); }
  virtual void UpdateValidity() { m_bCalculated = GetPointCount() > 1 ? TRUE : FALSE; }

  // Points.
  void ClearPoints();
  int AddPoint(const C3DVectorD& point);
  void FillSampler(CCardinalSpline3D& sampler) const;
  void ResetMidSagittalLinePos(double dmmLength);

  // Cross-section selection and the current cross-section.
  void SelectCrossSection(int index, BOOL bNotify);
  void DeselectCrossSection(int index, BOOL bNotify);
  void SetSelectedCrossSections(const int* pIndexes, int count, BOOL bNotify);
  BOOL GetSelectedCrossSections(int* pOut, int max) const;
  int SetCurrentCrossSection(int index, BOOL bNotify);
  BOOL ExchangeSelected(BOOL bSelected);
  void TogglePanoramaDrivenUpdate() { m_bPanoramaDrivenUpdate = !m_bPanoramaDrivenUpdate; }
  void SetCrossSectionVersion(int value) { m_iCrossSectionVersion = value; }

  // Display-setting commands. Each returns the hint for the curve's views, 0 when nothing changed:
  // the selection colour (selector 33040, "More Colors..." 26000), the current cross-section colour
  // (33041, 26003) and the opacities (720-730 the curve's, 700-710 the panorama selection's, in
  // tenths). The colour dialogs are the installed colour-dialog service's.
  LPARAM OnSelectionColorSelected(const NMCOLORSELECT* pNotify, LRESULT* pResult);
  LPARAM OnCurrentCrossSectionColorSelected(const NMCOLORSELECT* pNotify, LRESULT* pResult);
  LPARAM ChooseSelectionColor();
  LPARAM ChooseCurrentCrossSectionColor();
  LPARAM OnOpacity(UINT nID);
  // Their command states: the colour in the control, enabled; the opacity item's check mark.
  void UpdateSelectionColor(CCmdUI* pCmdUI) const;
  void UpdateCurrentCrossSectionColor(CCmdUI* pCmdUI) const;
  void UpdateOpacity(CCmdUI* pCmdUI) const;

  // Views.
  void RegisterView(CCmdTarget* pView);
  void UnregisterView(CCmdTarget* pView);
  CCmdTarget* FindView(const CRuntimeClass* pClass) const;
  // The registered views, in the order they registered.
  const std::list<CCmdTarget*>& GetViews() const { return m_listViews; }
  void NotifyViews(CCmdTarget* pSender, LPARAM lHint, WPARAM wParam);
  // The collection's form: the hint object travels as wParam.
  void NotifyViews(CCmdTarget* pSender, LPARAM lHint, const void* pHint) {
    NotifyViews(pSender, lHint, reinterpret_cast<WPARAM>(pHint));
  }
  void PostToViews(UINT message, WPARAM wParam, LPARAM lParam);

  // XML.
  std::wstring WriteXML(BOOL bFull) const;
  void ReadXML(const std::wstring& strText, int iVersion, double dAngle,
               const CCrossSectionImageData& crossSection, const CPanoramaImageData& panorama,
               BOOL bCorrectOrientation);

  // Planes.
  BOOL CalculateVectors(const CCrossSectionImageData& crossSection, const CPanoramaImageData& panorama);
  void BuildCrossSections(const std::vector<std::pair<float, float>>& points, const CCrossSectionImageData& params);
  void BuildPanorama(const CPanoramaImageData& params, int iIndex);
  void BuildPseudoPanorama(double dScale, double dThickness);
  CCardinalSpline3D& GetSplineInVolume(CCardinalSpline3D& record, const C3DVectorD& pivot) const;
  double GetPanoramaWidthMM(int iIndex);
  double GetPanoramaWidthVx(int iIndex);
  void PrepareCrossSectionPlane(int iSection, C3DSlicePlane& plane, const CCrossSectionImageData& params);
  C3DSlicePlane GetCrossSectionPlane(int iSection, const CCrossSectionImageData& params);
  BOOL GetPanoramaCrossSectionPlane(double x, C3DSlicePlane& plane);
  double GetMidSagittalLinePosMM();
  BOOL IsMidSagittalLineShown() const;
  void ShowMidSagittalLine(BOOL bEnable);
  XSecMarker GetMidSagittalLine(const C3DSlicePlane& viewPlane);
  void GetXSecDrawingPoints(const C3DSlicePlane& viewPlane, std::vector<XSecMarker>& markers,
                            const CCrossSectionImageData& params);
  void UpdateXSections(const C3DSlicePlane& viewPlane, BOOL bRecalculate);
  double GetTrackWidth() const;
  int GetCrossSectionCount() const { return static_cast<int>(m_arrCrossSections.size()); }

  // Screen operations (device pixels).
  void GetControlPointsOnScreen(std::vector<POINT>& out, const C3DSlicePlane& viewPlane, const C2DVectorD& scale,
                                const CDC* pDC) const;
  std::vector<QPointF> BuildScreenPolyline(const std::vector<POINT>& points) const;
  // The area within half a pen width of the sampled curve, in logical units of the context.
  void BuildHitRegion(const std::vector<POINT>& points, const CDC* pDC, QRegion& region, int iPenWidth) const;

  // Editing on the axial image. Positions are plane millimetres of the window's slice plane;
  // device points are PlaneToDevice of them, the window's logical units. Rubber bands are drawn
  // with R2_NOT, so drawing one twice restores the image. A drag begun while another runs ends the
  // running one without commit. TrackPos and EndTrack serve the point drag first, then the
  // whole-curve drag, then the width drag; both answer FALSE without an active drag. EndTrack with
  // no plane commits nothing of a point or whole-curve drag.
  using CAnnotationBase::BeginTrackPoint;
  using CAnnotationBase::SetTrackPoint;
  BOOL BeginTrackPoint(double fXmm, double fYmm, int nPoint);
  BOOL SetTrackPoint(double fXmm, double fYmm, int nPoint);
  BOOL BeginTrackLine(double fX, double fY, const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC);
  // dmmMax: the largest extent of the volume; the width then stays within 0.1 to 1 times it.
  BOOL BeginTrackEndPoint(int nPoint, CDC* pDC, double dmmMax);
  BOOL TrackPos(const C3DSlicePlane& plane, const C2DVectorD& scale, double fXmm, double fYmm, CDC* pDC) override;
  BOOL EndTrack(const C3DSlicePlane* pPlane, BOOL bSet) override;
  BOOL IsTracking() const override;
  // Draws again what the running drag has drawn so far, on a picture drawn afresh under it, so
  // that its next step erases its rubber band again.
  void DrawTrackAgain(const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC) const;
  // Whether a point drag has drawn its rubber band (for a curve being made: through all its
  // points and the mouse).
  BOOL IsTrackPointDrawn() const { return m_trackPoint.dA >= 0 && m_trackPoint.bDrawn ? TRUE : FALSE; }

  // Hit tests: the control point within 4 pixels (thickness + 2 from thickness 2), the marker whose
  // start or end lies within thickness + 6 pixels (starts tested first), and the whole curve (a
  // point, the band of thickness + 13 pixels around it, or a marker end).
  int HitTestPoint(const C3DSlicePlane& plane, const C2DVectorD& scale, const C2DVectorD& position) const;
  int HitTestMarkerEnd(const C3DSlicePlane& plane, const C2DVectorD& scale, const C2DVectorD& position) const;
  BOOL HitTest(const C3DSlicePlane& plane, const C2DVectorD& scale, const C2DVectorD& point, CDC* pDC) override;
  // Rectangle selection of markers by their midpoints (device points): mode 0 replaces the
  // selection, 1 adds, 2 toggles. A rectangle off the curve's box empties the selection.
  BOOL SelectRegion(const RECT& rect, int mode, const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC);

  // The curve, its control points (when selected), the cross-section markers with their labels,
  // the selection and current-section highlights and the mid-sagittal line. A curve being made is
  // drawn with R2_NOT only. Alpha colours, arrow caps and labels are painted on the context's image
  // through its mapping; under a mirrored y extent labels stay upright. The arrow cap is a filled
  // triangle at the line's end, thickness + 2 pixels long and as wide on either side.
  void Draw2D(const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC, DWORD dwFlags) override;

  void FillPropertyGrid(CPropertyGridItem* pCategory) override;
  void OnPropertyGridItemChanged(CPropertyGridItem* pItem) override;

  // Moves every control point to the new plane keeping its in-plane coordinates; nothing when
  // either plane has no uid.
  void ReprojectToPlane(const C3DSlicePlane& oldPlane, const C3DSlicePlane& newPlane, BOOL bUpdate);
  BOOL GetCrossSectionPlanes(std::vector<C3DSlicePlane>& out, const CCrossSectionImageData& params);
  BOOL GetPanoramaPlanes(std::vector<C3DSlicePlane>& out, double dScale, double dThickness, int iIndex);
  std::vector<std::pair<int, int>> GetScaledPanoramaStrips(double dScale) const;
  // Every orientation: IsVisible already asks for an up vector parallel to the attitude's.
  BOOL IsOrientedFor(const C3DVectorD&) const { return TRUE; }

  // The generator of the pseudo-panorama's random directions: null (the default) seeds a generator
  // of its own with the time of every build.
  void SetRandomSource(plat::MsvcRand* pRandom) { m_pRandom = pRandom; }
  void SetAttitude(CAttitude* pAttitude) { m_pAttitude = pAttitude; }
  ICurveDocument* GetDocument() const { return m_pDocument; }

  // Fields, in the record's order.
  BOOL m_bDrawSelectedSectionsOnly = FALSE;
  std::vector<XSecMarker> m_vecXSecDrawingPoints;
  double m_dmmPanoramaWidth = -1;
  std::wstring m_strCalculationUID;  // the log channel is the object base's m_iLogChannel
  BOOL m_bSelected = FALSE;
  BOOL m_bPanoramaDrivenUpdate = FALSE;
  int m_iCurrentCrossSection = -1;
  std::vector<C3DSlicePlane> m_arrCrossSections;
  std::vector<std::vector<C3DSlicePlane>> m_vecPanoramaPlanes;
  std::vector<std::pair<int, int>> m_vecPanoramaStrips;  // (iLeft, iWidth)
  std::vector<C3DVectorD> m_arrControlPoints;
  double m_fAccuracy = 0;
  BOOL m_bCalculated = FALSE;
  std::set<int> m_setSelectedCrossSections;
  int m_iCrossSectionOrderReversed = -1;
  int m_iLabelInterval = -1;
  int m_iPanoramaIndex = 0;
  ICurveDocument* m_pDocument = nullptr;
  C3DSlicePlane m_planePseudoPanorama;
  double m_dmmMidSagittalLinePos = -1;
  BOOL m_bShowMidSagittalLine = TRUE;
  BOOL m_bLockMidSagittalLine = FALSE;
  BOOL m_bMainArch = FALSE;
  BOOL m_bShowCrossSections = TRUE;
  BOOL m_bMidSagittalLineEnabled = TRUE;
  CAttitude* m_pAttitude = nullptr;
  BOOL m_bCrossSectionNormalReversed = FALSE;
  std::list<CCmdTarget*> m_listViews;
  int m_iOpacity = 104;
  int m_iPanoramaSelectionOpacity = 104;
  COLORREF m_crCrossSectionSelection = 0xFFFF00;
  COLORREF m_crCurrentCrossSection = 0x00FF00;
  int m_iSplinePointSize = 5;
  int m_iCrossSectionNum = 3;
  C3DVectorD m_v3DFore{0, 0, 0};
  BOOL m_bDrawSelection = TRUE;
  TrackRecord m_trackLine;
  TrackRecord m_trackPoint;
  double m_dmmTrackWidthMax = -1;
  double m_dmmTrackWidthMin = -1;
  int m_iTrackMarker = -1;
  double m_dmmTrackWidth = -1;
  BOOL m_bTrackWidthDrawn = FALSE;
  int m_iCrossSectionCoveragePercent = 100;
  int m_iCrossSectionVersion = 1;  // the cross-section view's display mode: 1 strip, 0 grid
  // Whether the cross-section pane shows.
  BOOL m_bCrossSectionViewShown = TRUE;

  // Millimetres per voxel of the document's volume (0.125 without one).
  double VoxelSize() const;

 private:
  void DrawTrackPolyline(const TrackRecord& record, CDC* pDC) const;
  void DrawTrackWidth(const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC) const;
  void DrawMarkers(const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC, bool bMirroredY,
                   bool bSelectedOnly, bool bSelection) const;
  std::vector<POINT> ScreenPoints(const C3DSlicePlane& plane, const C2DVectorD& scale, const CDC* pDC) const;
  C3DVectorD ToAttitude(const C3DVectorD& voxel) const;
  C3DVectorD FromAttitude(const C3DVectorD& point) const;
  // Unit tangent at t, the last segment's end tangent at the curve's end.
  static C3DVectorD UnitTangent(const CCardinalSpline3D& spline, double t);

  plat::MsvcRand* m_pRandom = nullptr;
};
