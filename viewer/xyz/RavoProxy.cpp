/*
 * Passes the 3D window's render, pick and sculpt calls on to a document's rendering engine, or to
 * a replacement set beforehand. The engine is looked up again at each request for the proxy, so
 * callers should ask each time rather than keep the pointer. The pick result is judged separately
 * by its coordinates.
 */
#include "viewer/xyz/RavoProxy.h"

#include <cmath>

#include "viewer/document/SellanDoc.h"
#include "viewer/proxy/RenderingEngine.h"

namespace {

IRavoProxy* g_pOverride = nullptr;

// The document's engine behind the seam.
class CEngineRavoProxy : public IRavoProxy {
 public:
  explicit CEngineRavoProxy(CRenderingEngine* pEngine) : m_pEngine(pEngine) {}
  BOOL RenderSlice(const C3DSlicePlane& plane, const wchar_t* lpszSender) override {
    return m_pEngine->RenderSlice(plane, lpszSender, TRUE, nullptr);
  }
  BOOL RenderRavo(int iViewMode, const C3DSlicePlane& plane, const CRavoImageData& ravoImage) override {
    return m_pEngine->RenderRavo(iViewMode, plane, ravoImage, nullptr, TRUE, nullptr);
  }
  C3DVectorD PickPoint(double dNormX, double dNormY, int iViewMode, const C3DSlicePlane& plane,
                       const CRavoImageData& ravoImage, short* psVoxelValue) override {
    return m_pEngine->PickPoint(dNormX, dNormY, iViewMode, plane, ravoImage, psVoxelValue);
  }
  int SculptVolume(const C3DVectorD& v3ddmmCenter, double dmmRadius, int iSculptType) override {
    return m_pEngine->SculptVolume(v3ddmmCenter, dmmRadius, iSculptType);
  }
  BOOL UndoSculptVolume(BOOL bUndoAll) override { return m_pEngine->UndoSculptVolume(bUndoAll); }
  CRenderingEngine* m_pEngine;
};

}  // namespace

// One missed coordinate makes the whole point a miss. The comparison truncates first, so
// -99999999.4 still counts as the miss value.
BOOL IsPickHit(const C3DVectorD& point) {
  // A coordinate that is not a number counts as a miss too.
  const auto missed = [](double v) { return !std::isfinite(v) || std::trunc(v) == kPickMiss; };
  return missed(point.x) || missed(point.y) || missed(point.z) ? FALSE : TRUE;
}

IRavoProxy* GetRavoProxy(CSellanDoc* pDoc) {
  if (g_pOverride) return g_pOverride;
  if (!pDoc || !pDoc->GetDocumentEngine()) return nullptr;
  CRenderingEngine* pEngine = pDoc->GetDocumentEngine()->GetRenderingEngine();
  if (!pEngine) return nullptr;
  // One adapter serves whichever document asked last: the next call points it at another engine,
  // so use the result before asking for a different document.
  static CEngineRavoProxy proxy(nullptr);
  proxy.m_pEngine = pEngine;
  return &proxy;
}

void SetRavoProxyOverride(IRavoProxy* pProxy) { g_pOverride = pProxy; }
