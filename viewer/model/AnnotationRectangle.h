// CAnnotationRectangle: the axis-aligned rectangle of the rectangle tool, and the base of the
// ellipse, the text annotation and the airway marking box. It is stored as a centre (volume
// millimetres) and a signed width and height (plane millimetres; negative when the first corner
// lies right of or below the second), so a corner dragged past the opposite edge keeps a valid
// shape. Corners in plane millimetres: first (cx - width/2, cy - height/2), second (cx + width/2,
// cy + height/2), (cx, cy) being the centre on the plane.
//   Handles: 0 first corner, 1 top edge middle, 2 (second x, first y), 3 right edge middle, 4
//   second corner, 5 bottom edge middle, 6 (first x, second y), 7 left edge middle, 8 the body.
//   Hit squares are [h - a, h + a) around each handle in device pixels, a = max(4, (thickness +
//   2) / 2), tested in the order 0, 2, 4, 6, 1, 5, 7, 3; anything else inside the inflated
//   bounding rectangle is the body (for the ellipse too).
//   Drag: BeginTrackPoint(x, y, handle) → TrackPos* (label drag first, else MoveHandle); the
//   handle stays set until the next BeginTrackPoint or EndTrackHandle, so IsTracking stays TRUE.
//   A press in the image window takes the handle under the pointer (the body for the rest of the
//   bounding rectangle), never the one left from an earlier drag.
//   Label: " <area> sqmm " with the value format, the area |width x height|, computed only once
//   complete (an unfinished rectangle keeps its label). New shapes show no label.
//   Statistics (ComputeProfile): the pixels of the image rectangle spanned by the two image
//   points, clipped to the image, right and bottom edges excluded, for which IsPointInShape holds;
//   see RegionStatistics.h for the histogram, mean and deviation. Nothing is computed for an area
//   of 0 or less (mean and deviation 0, counts kept); an unfinished shape or one outside the image
//   leaves all-zero counts. Notify sends the profile window the object.
//   XML: ANNOTATION (value, uid, version) with POINTS (Vector centre, Point "w,h"), bVisible,
//   bLocked, szComments, dtDate, crLine, v3DdPlaneNormal, v3DdPlanePoint, strVolumeState,
//   strMetaData, TextBox, bShowTextOutline, bShowText; no thickness, point colour or font. Reading
//   keeps missing children's values, puts the label at the centre without TextBox, then completes
//   the shape and updates its label.
// Run-time class "CAnnotationRectangle" (schema 0). UI thread only.
#pragma once

class CXmlDocument;
#include <string>
#include <vector>

#include "viewer/model/ProfileBase.h"

class CAnnotationRectangle : public CProfileBase {
  DECLARE_SERIAL(CAnnotationRectangle)

 public:
  CAnnotationRectangle()
      : CAnnotationRectangle(C3DVectorD(0, 0, 0), C3DVectorD(0, 0, 0), std::wstring(), std::wstring()) {}
  CAnnotationRectangle(const C3DVectorD& normal, const C3DVectorD& point, const std::wstring& strVolumeState,
                       const std::wstring& strMeta);
  ~CAnnotationRectangle() override = default;

  // C3DObjectBase.
  int GetContextMenuIndex() const override { return 4; }
  int GetIconIndex() const override { return 9; }
  std::wstring GetTypeName() const override { return L"CAnnotationRectangle"; }
  BOOL IsSelected() const override { return m_bSelected ? TRUE : FALSE; }
  void SetSelected(BOOL bSelect) override { m_bSelected = bSelect ? 1 : 0; }
  void Draw2D(const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC, DWORD dwFlags) override;
  BOOL HitTest(const C3DSlicePlane& plane, const C2DVectorD& scale, const C2DVectorD& point, CDC* pDC) override;
  void FillPropertyGrid(CPropertyGridItem* pCategory) override;
  std::wstring GetXML() const override;
  void SetFromXML(const std::wstring& text) override;
  BOOL IsTracking() const override;

  // CAnnotationBase.
  void UpdateLabel() override;
  // point: plane millimetres.
  int HitTestHandles(const C3DSlicePlane& plane, const C2DVectorD& scale, const C2DVectorD& point,
                     CDC* pDC) override;
  // The window's forms: BeginTrackPoint drags the handle under the point (the body inside the
  // bounding rectangle; FALSE when the point misses the shape); BeginMoveShape drags the body.
  BOOL BeginTrackPoint(const C3DSlicePlane& plane, const C2DVectorD& scale, double fXmm, double fYmm,
                       CDC* pDC) override;
  BOOL BeginMoveShape(const C3DSlicePlane& plane, const C2DVectorD& scale, double fXmm, double fYmm,
                      CDC* pDC) override;
  BOOL TrackPos(const C3DSlicePlane& plane, const C2DVectorD& scale, double x, double y, CDC* pDC) override;
  void CompleteShape() override;
  BOOL IsComplete() const override { return m_bComplete ? TRUE : FALSE; }

  // CProfileBase.
  void GetImagePoints(const C3DSlicePlane& plane, std::vector<C2DVectorD>& points) override;
  void ComputeColorProfile(const C3DSlicePlane& plane, const CImage32View& image, BOOL bNotify) override;
  void ComputeProfile(const C3DSlicePlane& plane, const CImage16View& image, std::uint16_t usWidth,
                      std::int16_t sLevel, BOOL bInverted, BOOL bNotify) override;
  BOOL HasProfile() const override { return TRUE; }

  // Added by the rectangle family. R: the bounding rectangle in image pixels.
  virtual BOOL IsPointInShape(const RECT& R, int x, int y) const;
  virtual void EndTrackHandle();
  virtual void SetGeometry(const C3DVectorD& center, const C2DVectorD& size);
  // x, y: plane millimetres. FALSE without change for a handle outside 0..8.
  virtual BOOL MoveHandle(int nHandle, const C3DSlicePlane& plane, double x, double y);

  // FALSE without change when nPoint, taken as unsigned, is above 8.
  BOOL BeginTrackPoint(double fXmm, double fYmm, int nPoint);
  // The two corners as device offsets from the viewport origin (mirroring undone).
  RECT GetDeviceRect(const C3DSlicePlane& plane, const C2DVectorD& scale, const CDC* pDC, BOOL bNormalize) const;

  const C3DVectorD& GetCenter() const { return m_center; }
  double GetWidth() const { return m_dWidth; }
  double GetHeight() const { return m_dHeight; }
  int GetTrackedHandle() const { return m_nTrackedHandle; }

 protected:
  // POINTS (centre and size), bVisible, bLocked, szComments, dtDate and crLine of the element, written
  // and read.
  void WriteBoxElementHead(CXmlDocument& doc) const;
  void ReadBoxElementHead(CXmlDocument& doc);
  // The corners on the plane: x0, y0 (first) and x1, y1 (second).
  void GetPlaneCorners(const C3DSlicePlane& plane, double& x0, double& y0, double& x1, double& y1) const;
  // Draws the normalised device rectangle in the DC's logical space with the line pen and no fill;
  // bEllipse draws the inscribed ellipse; handles of half size nHandle (0: none) in crHandles.
  void DrawOutline(const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC, BOOL bEllipse, int nHandle,
                   COLORREF crHandles);
  // The area label with its leader line to the centre, when shown (DT_CENTER | DT_VCENTER |
  // DT_SINGLELINE).
  void DrawAreaLabel(const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC, BOOL bInvert);
  // The Point child's "%lf,%lf": as many of the two numbers as read; the rest are kept.
  static void ParseSizeText(const std::wstring& text, double& dWidth, double& dHeight);
  // The label's area text: " <value> sqmm ".
  void SetAreaLabel(double dArea);
  // The expected pixel count of the measured area on the plane, and the image rectangle of the
  // outline (normalised); FALSE when the shape has no outline.
  BOOL GetRegionRect(const C3DSlicePlane& plane, RECT& rect, double& dExpectedPixels);

  C3DVectorD m_center{0, 0, 0};
  double m_dWidth = 0;
  double m_dHeight = 0;
  int m_nTrackedHandle = -1;
  C2DVectorD m_reference{-1.0, -1.0};
  int m_bSelected = 0;
  int m_bComplete = 0;
};
