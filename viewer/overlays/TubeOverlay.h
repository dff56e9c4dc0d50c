// CTubeOverlay: a traced mandibular nerve canal, a tube of varying radius along a smooth curve
// through control points (the tube model CTube2), kept in the document's tube collection and saved
// as an OBJECT_3D element of NERVE_CANAL_SERIES.
//   Parts of a tube are coded as integers: -1 nothing, 2j control point j, 2j - 1 the segment
//   between control points j - 1 and j.
//   Editing: AddPoint, RemovePoint and MovePoint return the index or -1 (refused, the tube
//   unchanged); every accepted change rebuilds the samples. The caller updates the views.
//   Colours: the line colour is the tube body's, the point colour the markers'; both are kept with
//   0xFF in the top byte and reported in their low 24 bits.
//   Drawing (Render) needs the window's OpenGL context current; UI thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/GeometricObject.h"
#include "geometry/Tube.h"
#include "viewer/model/ObjectBase.h"
#include "viewer/model/OverlayCollections.h"
#include "viewer/model/TubeRenderSource.h"

constexpr UINT IDS_PROP_TUBE_DIAMETER = 414;
constexpr UINT IDS_PROP_3D_OPACITY = 473;
constexpr UINT IDS_PROP_CROSS_SECTION_OPACITY = 474;

class CTubeOverlay : public C3DObjectBase,
                     public COpenGLStencilUtil,
                     public ITubeOverlayObject,
                     public ITubeRenderSource {
  DECLARE_SERIAL(CTubeOverlay)

 public:
  static constexpr COLORREF kDefaultColor = 0xFFC440C4u;
  // The diameter offered to new control points (mm), shared by all tubes.
  static double m_fmmDiameter;

  CTubeOverlay() : CTubeOverlay(std::wstring()) {}
  explicit CTubeOverlay(const std::wstring& strVolumeState);
  ~CTubeOverlay() override = default;

  int GetContextMenuIndex() const override { return 8; }
  int GetIconIndex() const override { return 6; }
  std::wstring GetTypeName() const override { return L"CTubeOverlay"; }
  BOOL IsSelected() const override { return m_bSelected; }
  void SetSelected(BOOL bSelected) override { m_bSelected = bSelected ? TRUE : FALSE; }
  void SetLineColor(COLORREF color) override { m_tube.m_dwColorOther = color | 0xFF000000u; }
  void SetPointColor(COLORREF color) override { m_tube.m_dwColorControlPoint = color | 0xFF000000u; }
  COLORREF GetLineColor() const override { return m_tube.m_dwColorOther & 0xFFFFFFu; }
  COLORREF GetPointColor() const override { return m_tube.m_dwColorControlPoint & 0xFFFFFFu; }
  // The point on the plane (mm) near the tube: within 0.2 mm of a part, or the line through it
  // along the slice normal within 0.2 mm of the tube.
  BOOL HitTest(const C3DSlicePlane& plane, const C2DVectorD& scale, const C2DVectorD& point, CDC* pDC) override;
  // The base copy; from another tube also both colours and both opacities.
  void CopyFrom(const C3DObjectBase* pOther) override;
  void FillPropertyGrid(CPropertyGridItem* pCategory) override;
  void FillExtendedPropertyGrid(CPropertyGridItem* pCategory) override;
  void OnPropertyGridItemChanged(CPropertyGridItem* pItem) override;
  std::wstring GetXML() const override;
  void SetFromXML(const std::wstring& text) override;
  void LoadSettings(HKEY hRoot, const std::wstring& strSubKey) override;
  void SaveSettings(HKEY hRoot, const std::wstring& strSubKey) override;
  BOOL IsTracking() const override { return m_bSelected && m_iSelectedPart >= 0; }
  void UpdateContextMenu(CMenu* pMenu) override;

  // Methods 0 and 3: the tube in 3D cut at the plane (3 adds the far half translucent); 1: the
  // filled section with the markers' section outlined; 2: the filled section with the projected
  // outlines of both halves (the far one stippled); 4: section outlines only. With bOnlyIfCut
  // nothing is drawn unless the plane cuts a sample.
  void Render(const C3DSlicePlane* pPlane, int method, BOOL bOnlyIfCut);
  // Stencil capping at clip plane 0: the stencil is non-zero where the cut surfaces show.
  void DrawSectionToStencil(BOOL bWithBody);
  int GetSelectedPart() const override { return m_iSelectedPart; }
  void SetSelectedPart(int part) { m_iSelectedPart = part; }
  C3DVectorD GetHitPoint() const { return m_hitPoint; }
  void SetHitPoint(const C3DVectorD& point) { m_hitPoint = point; }

  int AddPoint(int index, const C3DVectorD& point, double radius) override;
  int RemovePoint(int index) override;
  int MovePoint(int index, const C3DVectorD& point);
  // 0.0 outside the control points.
  double GetRadiusAt(int index) const override;
  // Sets the radius when index is a control point; rebuilds either way.
  void SetRadiusAt(int index, double radius) override;
  // 0 nothing (negative), 3 a control point (even), 2 a segment (odd).
  static int GetPartKind(int part);
  // Parts within 0.2 mm of the point; empty when hidden.
  std::vector<int> HitTestParts(const C3DVectorD& point);
  void SetDisplayLists(std::uint32_t secondList, std::uint32_t sphereList);
  int GetControlPointCount() const override { return static_cast<int>(m_tube.m_controlCurve.Count()); }

  // The collection's calls: the two display lists, the rendering through the window's context
  // (the colour word carries the method), and the part hit list.
  void SetDisplayValues(double dFirst, double dSecond) override;
  void Render(CRenderContext* pContext, COLORREF method, BOOL bFlag) override;
  std::vector<int> GetHitList(const C3DVectorD& point) override { return HitTestParts(point); }

  // What the rendering proxy reads: the tube's node (an empty tube's when hidden) and its model.
  bool IsTubeShown() const override { return IsVisible() != FALSE; }
  CNode GetRenderNode() const override;
  const CTube2& GetTubeSolid() const override { return m_tube; }

  CTube2& GetTube() { return m_tube; }
  const CTube2& GetTube() const { return m_tube; }

  BYTE ucOpacityCS = 80;
  BYTE ucOpacity3D = 80;

 private:
  CTube2 m_tube;
  std::uint32_t m_uiSphereList = 0;
  std::uint32_t m_uiSecondList = 0;
  int m_iSelectedPart = -1;
  C3DVectorD m_hitPoint;
  BOOL m_bSelected = FALSE;
};
