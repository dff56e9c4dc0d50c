// CPartialSliceCube: a cubic region of the volume with the view attitude at which the XYZ view's
// partial-slice mode shows it, kept in the document's cube collection and saved as an OBJECT_3D
// element of PARTIAL_SLICE_CUBE_SERIES.
//   Units: the attitude is in voxels (the collection writes it in millimetres); the cuboid is in
// millimetres. SetFromAttitude keeps cuboid position = poi x voxel size, main direction = fore,
// sub direction = up made perpendicular to it, corners +-h (h half the side in mm).
//   Picking: a point within 5 pixels of the cube's cross-section with the slice (strictly closer,
// and projecting onto a side, not its extension). Drawing (RenderSection) puts the one-pixel
// outline of that cross-section, in the line colour, into the current OpenGL context through the
// stencil buffer; the two line thicknesses are stored, edited and saved but not drawn.
//   XML: children are read in the written order, each search continuing after the element found
// before; bLocked is "TRUE" case-sensitively, bVisible in any case. UI thread only.
#pragma once
#include <algorithm>
#include <string>

#include "geometry/GeometricObject.h"
#include "geometry/Solids.h"
#include "viewer/model/Attitude.h"
#include "viewer/model/ObjectBase.h"
#include "viewer/model/OverlayCollections.h"
#include "viewer/proxy/PartialSliceCube.h"

constexpr UINT IDS_PROP_CUBE_THICKNESS = 340;

class CPartialSliceCube : public C3DObjectBase,
                          public COpenGLStencilUtil,
                          public IPartialSliceCubeObject,
                          public IPartialSliceCubeRenderSource {
  DECLARE_SERIAL(CPartialSliceCube)

 public:
  CPartialSliceCube() : CPartialSliceCube(std::wstring()) {}
  explicit CPartialSliceCube(const std::wstring& strVolumeState);
  ~CPartialSliceCube() override = default;

  int GetIconIndex() const override { return 5; }
  std::wstring GetTypeName() const override { return L"CPartialSliceCube"; }
  BOOL IsSelected() const override { return m_bSelected; }
  void SetSelected(BOOL bSelected) override { m_bSelected = bSelected ? TRUE : FALSE; }
  // fmmPoint is in plane millimetres from the plane centre; the margin is 5 px of scale.x.
  BOOL HitTest(const C3DSlicePlane& plane, const C2DVectorD& ptPixelsPerMM, const C2DVectorD& fmmPoint,
               CDC* pDC) override;
  void CopyFrom(const C3DObjectBase* pOther) override;
  void FillPropertyGrid(CPropertyGridItem* pCategory) override;
  void OnPropertyGridItemChanged(CPropertyGridItem* pItem) override;
  std::wstring GetXML() const override;
  void SetFromXML(const std::wstring& text) override;
  void LoadSettings(HKEY hRoot, const std::wstring& strSubKey) override;
  void SaveSettings(HKEY hRoot, const std::wstring& strSubKey) override;
  BOOL IsTracking() const override { return m_bTracking && m_bSelected; }

  // ---- IPartialSliceCubeObject ----
  CAttitude& GetCubeAttitude() override { return m_attitude; }
  // Places the cube at the attitude's point of interest with its axes: side s voxels, m mm per voxel.
  void SetFromAttitude(const CAttitude& att, double s, double m) override;
  void SetDisplayListNames(int first, int second) override;
  // Modes: 4 draws nothing, any other the outline.
  void RenderSection(const C3DSlicePlane* pPlane, int mode) override;
  void SetDragState(bool bDragged, const C3DVectorD& offset) override;
  bool IsDragged() const override { return m_bTracking != 0; }
  C3DVectorD GetDragOffset() const override { return m_grabOffset; }
  void SetCentre(const C3DVectorD& voxels, const C3DVectorD& millimetres) override;
  float GetLargerLineThickness() const override { return std::max(fLineThicknessKocchi, fLineThicknessAttchi); }

  // ---- IPartialSliceCubeRenderSource ----
  bool IsCubeShown() const override { return IsVisible() != FALSE; }
  const CCuboid<double>& GetCuboid() const override { return m_cuboid; }
  CNode GetRenderNode() const override { return m_cuboid.ToNode(); }

  CAttitude m_attitude;
  CCuboid<double> m_cuboid;
  float fLineThicknessKocchi = 1.0f;
  float fLineThicknessAttchi = 1.0f;
  int m_iFirstListName = 0;
  int m_iSecondListName = 0;
  BOOL m_bSelected = FALSE;
  int m_bTracking = 0;
  C3DVectorD m_grabOffset{0, 0, 0};
};
