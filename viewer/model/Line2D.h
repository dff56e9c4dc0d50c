// CLine2D: the length measurement and the base of every annotation whose shape is a chain of
// vertices (angle, drawn line, arrow, polygon, free-hand line, line profile). The vertices are volume
// millimetres bound to the drawing plane; the value is the chain's 3D length, the label " %.2f mm "
// with the annotation's precision. Run-time class "CLine2D" (schema 0), created with zero vectors and
// empty texts; version 2.
//   Positions: mouse operations take plane millimetres (fXmm, fYmm); drawing and hit tolerances are in
//   window points (PlaneToDevice of the plane point and the view scale).
//   Vertex drag: BeginTrackPoint(x, y, n) (0 <= n <= count; n == count rubber-bands a new last
//   vertex) → TrackPos* → EndTrack(plane, commit): with commit the drag point goes onto the plane and
//   is appended while the shape is open, else stored at n. Shape drag: BeginMoveShape (complete
//   shapes only) → TrackPos* → EndTrack: with commit every vertex moves by the offset onto the plane.
//   Rubber bands are drawn with R2_NOT and erased by drawing them again. A drag begun while another
//   runs discards the running one (nothing is committed without a plane).
//   Hit tests: vertex handles within max(4, (thickness + 2) / 2) window points per axis (lowest index
//   first); segments within the 6-point pair's length across, between the segment's ends.
//   XML: the ANNOTATION element (GetXML, SetFromXML, and SetFromPlaneXML for plane-coordinate vertices).
//   UI thread only.
#pragma once
#include <string>
#include <vector>

#include "viewer/model/ProfileBase.h"

class C3DSlicePlane;

// The line family's text format of DrawLabel: DT_CENTER | DT_VCENTER | DT_SINGLELINE.
constexpr UINT kLineLabelFormat = 37;

class CLine2D : public CProfileBase {
  DECLARE_SERIAL(CLine2D)

 public:
  CLine2D() : CLine2D(C3DVectorD(0, 0, 0), C3DVectorD(0, 0, 0), std::wstring(), std::wstring()) {}
  CLine2D(const C3DVectorD& normal, const C3DVectorD& point, const std::wstring& strVolumeState,
          const std::wstring& strMeta);
  ~CLine2D() override = default;

  // C3DObjectBase.
  int GetContextMenuIndex() const override { return 0; }
  int GetIconIndex() const override { return 1; }
  std::wstring GetTypeName() const override { return L"CLine2D"; }
  BOOL IsSelected() const override { return m_bSelected; }
  void SetSelected(BOOL bSelect) override { SetSelectedFlag(bSelect); }
  // Non-zero dwFlags draws highlighted (inverted colours).
  void Draw2D(const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC, DWORD dwFlags) override;
  BOOL HitTest(const C3DSlicePlane& plane, const C2DVectorD& scale, const C2DVectorD& point, CDC* pDC) override;
  void FillPropertyGrid(CPropertyGridItem* pCategory) override;
  std::wstring GetXML() const override;
  void SetFromXML(const std::wstring& strText) override;
  BOOL IsTracking() const override;

  // CAnnotationBase.
  void UpdateLabel() override;
  int HitTestHandles(const C3DSlicePlane& plane, const C2DVectorD& scale, const C2DVectorD& point,
                     CDC* pDC) override;
  // The window's forms: SetTrackPoint continues the rubber band at a new last vertex; BeginTrackPoint
  // drags the vertex under the point (FALSE when none); BeginMoveShape is BeginMoveShape(x, y).
  BOOL SetTrackPoint(const C3DSlicePlane& plane, const C2DVectorD& scale, double fXmm, double fYmm,
                     CDC* pDC) override;
  BOOL BeginTrackPoint(const C3DSlicePlane& plane, const C2DVectorD& scale, double fXmm, double fYmm,
                       CDC* pDC) override;
  BOOL BeginMoveShape(const C3DSlicePlane& plane, const C2DVectorD& scale, double fXmm, double fYmm,
                      CDC* pDC) override;
  BOOL TrackPos(const C3DSlicePlane& plane, const C2DVectorD& scale, double fXmm, double fYmm, CDC* pDC) override;
  BOOL SetPointAt(int nIndex, const C3DVectorD& point) override;
  int GetPointCount() const override { return static_cast<int>(m_vertices.size()); }
  void CompleteShape() override;
  BOOL EndTrack(const C3DSlicePlane* pPlane, BOOL bSet) override;
  BOOL IsComplete() const override { return m_bClosed; }

  // CProfileBase.
  void GetImagePoints(const C3DSlicePlane& plane, std::vector<C2DVectorD>& out) override;

  // The line family.
  BOOL SetTrackPoint(double fXmm, double fYmm, int nPoint);
  BOOL BeginTrackPoint(double fXmm, double fYmm, int nPoint);
  BOOL BeginMoveShape(double fXmm, double fYmm);
  virtual BOOL HitTestSegments(const C3DSlicePlane& plane, const C2DVectorD& scale, const C2DVectorD& point);
  // p relative to the segment's start, s the segment, t the tolerance pair (plane units).
  virtual BOOL ProjectPointOnSegment(const C2DVectorD& p, const C2DVectorD& s, const C2DVectorD& t) const;
  virtual void DrawMovePointFeedback(const C3DSlicePlane& plane, const C2DVectorD& scale, int rop2, CDC* pDC);
  virtual void SetFromPlaneXML(const std::wstring& strText, const C3DSlicePlane& plane);
  virtual BOOL IsMovingPoint() const { return m_bMovingPoint; }
  virtual BOOL IsMovingShape() const { return m_bMovingShape; }
  virtual BOOL IsOpen() const { return m_bClosed ? FALSE : TRUE; }
  // Vertices first .. last (clamped) with the raster operation; pOffset (plane mm) may be null.
  virtual void DrawShape(int nFirst, int nLast, int rop2, const C3DSlicePlane& plane, const C2DVectorD& scale,
                         CDC* pDC, BOOL bHandles, const C2DVectorD* pOffset);
  virtual void SetSelectedFlag(BOOL bSelect) { m_bSelected = bSelect ? TRUE : FALSE; }
  // -1 when the shape is complete; else the new vertex's index.
  virtual int AddPoint(const C3DVectorD& point);
  virtual int AddPointXYZ(double x, double y, double z) { return AddPoint(C3DVectorD(x, y, z)); }

  const std::vector<C3DVectorD>& GetVertices() const { return m_vertices; }
  const C2DVectorD& GetDragPoint() const { return m_dragPoint; }
  const C2DVectorD& GetShapeOffset() const { return m_shapeOffset; }
  int GetPreviousIndex() const { return m_nPrevious; }
  int GetNextIndex() const { return m_nNext; }

 protected:
  // Plane position of a vertex (z dropped).
  static C2DVectorD VertexOnPlane(const C3DSlicePlane& plane, const C3DVectorD& vertex);
  // Ends a running vertex or shape drag without committing it.
  void DiscardShapeDrags();
  // Moves every vertex by a plane step onto the plane.
  void MoveVerticesOnPlane(const C3DSlicePlane& plane, const C2DVectorD& step);
  void ReverseVertices();
  // DrawShape's chain; the segment that leaves vertex nDottedFrom is drawn with a 1-wide dotted pen.
  void DrawChain(int nFirst, int nLast, int rop2, const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC,
                 BOOL bHandles, const C2DVectorD* pOffset, int nDottedFrom);

  C2DVectorD m_shapeOffset;
  C2DVectorD m_shapeStart;
  BOOL m_bMovingShape = FALSE;
  int m_nPrevious = -1;
  int m_nNext = -1;
  C2DVectorD m_dragPoint;
  BOOL m_bMovingPoint = FALSE;
  BOOL m_bClosed = FALSE;
  std::vector<C3DVectorD> m_vertices;
  BOOL m_bSelected = FALSE;
};
