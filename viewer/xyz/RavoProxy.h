// IRavoProxy: the rendering proxy calls of the XYZ tab (slice and volume renders, the pick, the
// sculpt calls), so that the windows and the sculpt records reach the engine through one seam.
// GetRavoProxy answers, in this order, the proxy set with SetRavoProxyOverride (tests record the
// calls with it) or the document's rendering engine; null when the document has none.
//   Asynchronous renders answer whether the request was sent; the image comes back through the
// document (OnSliceRendered / OnRavoRendered). The pick and the sculpt calls are synchronous.
//   User-interface thread only.
#pragma once
#include "platform/wintypes.h"
#include "viewer/model/SlicePlane.h"

class CSellanDoc;
class CRavoImageData;

class IRavoProxy {
 public:
  virtual ~IRavoProxy() = default;
  virtual BOOL RenderSlice(const C3DSlicePlane& plane, const wchar_t* lpszSender) = 0;
  virtual BOOL RenderRavo(int iViewMode, const C3DSlicePlane& plane, const CRavoImageData& ravoImage) = 0;
  // The surface point (mm from the volume's corner) under the normalised position; -99999999 in
  // every coordinate for a miss.
  virtual C3DVectorD PickPoint(double dNormX, double dNormY, int iViewMode, const C3DSlicePlane& plane,
                               const CRavoImageData& ravoImage, short* psVoxelValue) = 0;
  virtual int SculptVolume(const C3DVectorD& v3ddmmCenter, double dmmRadius, int iSculptType) = 0;
  virtual BOOL UndoSculptVolume(BOOL bUndoAll) = 0;
};

// The coordinate of a pick that hit nothing.
constexpr double kPickMiss = -99999999.0;
// TRUE when no coordinate of the point truncates to the miss value (or is not finite).
BOOL IsPickHit(const C3DVectorD& point);

IRavoProxy* GetRavoProxy(CSellanDoc* pDoc);
// Null restores the document's engine.
void SetRavoProxyOverride(IRavoProxy* pProxy);
