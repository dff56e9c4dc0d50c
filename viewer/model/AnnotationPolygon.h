// CAnnotationPolygon: the area measurement, a closed ring of vertices. The closing segment (last
// vertex back to vertex 0) is not stored: drawing, segment hits and shape drags append a copy of
// vertex 0 for their duration. Complete when closed with at least three vertices.
//   UpdateLabel: the vertices go into the ring's own plane (normal = the annotation's plane normal,
//   vertical = vertex 0 → vertex 1, 1 mm per unit); the value is the area inside the outer outline
//   (TraceOutline, so a figure-eight counts both lobes once), square millimetres; the label
//   " <value> sqmm " with the value format. Collinear vertices measure 0; a ring whose outline cannot
//   be traced (a dead end such as a spike, the walk's step limit, coincident vertices 0 and 1) keeps
//   the value 0 and an empty label.
//   ComputeProfile: with an area above 0, the 7999-bin histogram of the 16-bit pixels about which the
//   outline (rounded image pixels) turns by at least π (the summed angles between its consecutive
//   points, each in (−π, π]; pixels on the outline mostly count), scanned over the outline's bounding
//   rectangle (bounds included) clipped to the image; mean and deviation divide by the number of
//   pixels summed (0 when none) and are scaled to data values by the bin window. The colour variant
//   takes the red byte of 32-bit pixels into 255 bins, trunc(value × scale) limited to the bin window's
//   bound bins and to 0 .. 254.
//   Run-time class "CAnnotationPolygon" (schema 0); version 2. UI thread only.
#pragma once
#include <vector>

#include "viewer/model/Line2D.h"

class CAnnotationPolygon : public CLine2D {
  DECLARE_SERIAL(CAnnotationPolygon)

 public:
  CAnnotationPolygon()
      : CAnnotationPolygon(C3DVectorD(0, 0, 0), C3DVectorD(0, 0, 0), std::wstring(), std::wstring()) {}
  CAnnotationPolygon(const C3DVectorD& normal, const C3DVectorD& point, const std::wstring& strVolumeState,
                     const std::wstring& strMeta)
      : CLine2D(normal, point, strVolumeState, strMeta) {}
  ~CAnnotationPolygon() override = default;

  int GetContextMenuIndex() const override { return 12; }
  int GetIconIndex() const override { return 13; }
  std::wstring GetTypeName() const override { return L"CAnnotationPolygon"; }
  void Draw2D(const C3DSlicePlane& plane, const C2DVectorD& scale, CDC* pDC, DWORD dwFlags) override;
  void UpdateLabel() override;
  // The window's forms run the ring's forms below.
  BOOL BeginTrackPoint(const C3DSlicePlane& plane, const C2DVectorD& scale, double fXmm, double fYmm,
                       CDC* pDC) override;
  BOOL BeginMoveShape(const C3DSlicePlane& plane, const C2DVectorD& scale, double fXmm, double fYmm,
                      CDC* pDC) override;
  // The line's drags on the ring: a vertex's neighbours wrap around (dragging vertex 0 rubber-bands
  // to vertex 1 and to the last vertex); a shape drag carries the closing copy of vertex 0 until
  // EndTrack.
  BOOL BeginTrackPoint(double fXmm, double fYmm, int nPoint);
  BOOL BeginMoveShape(double fXmm, double fYmm);
  BOOL EndTrack(const C3DSlicePlane* pPlane, BOOL bSet) override;
  BOOL IsComplete() const override { return (m_bClosed && GetPointCount() >= 3) ? TRUE : FALSE; }
  void ComputeColorProfile(const C3DSlicePlane& plane, const CImage32View& image, BOOL bNotify) override;
  void ComputeProfile(const C3DSlicePlane& plane, const CImage16View& image, std::uint16_t usWidth,
                      std::int16_t sLevel, BOOL bInverted, BOOL bNotify) override;
  BOOL HasProfile() const override { return TRUE; }
  BOOL HitTestSegments(const C3DSlicePlane& plane, const C2DVectorD& scale, const C2DVectorD& point) override;

 private:
  template <class Pixel, class Value, class Bin>
  void ComputeRegion(const C3DSlicePlane& plane, const Pixel* pBuffer, int iRowLength, int width, int height,
                     Value value, Bin bin, std::size_t nBins, BOOL bNotify);
};
