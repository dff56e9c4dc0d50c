// Small services of the document for the image windows, the XYZ layout panel, the settings panel
// and the host link.
#include <cmath>

#include "foundation/SmartLog.h"
#include "viewer/core/ImageFilterSetNames.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"

namespace {

constexpr LPARAM kXYZRenderingKindHint = 0x80088;  // RAVO | RENDER | VOI

}  // namespace

// A drag step changes level and width together: dx and dy are fractions of the data range, a
// positive dx narrows the window and a positive dy lowers the level. Nothing but the modified flag
// changes when no chain can supply a window.
void CSellanDoc::AdjustWindowLevelByDrag(float dx, float dy, BOOL bNotify, LPARAM lHint) {
  SetModifiedFlag(TRUE);
  CDensityWindow window;
  if (!m_pImageFilters || !m_pImageFilters->GetCurrentWindow(window)) return;
  // Both limits count as values, hence the 1: limits 0 and 4095 give a range of 4096, so a dx of
  // 0.125 takes 512 off the width.
  const double range = double(window.iUpperDataLimit) - window.iLowerDataLimit + 1;
  // Capping the starting width at the upper limit lets the drag act at once on a wider window,
  // instead of first working off the excess.
  const double width = std::min(window.iWindowWidth, window.iUpperDataLimit);
  const int iWidth = static_cast<int>(width - range * dx);
  const int iLevel = static_cast<int>(window.iWindowLevelUnlimited - range * dy);
  // Both new values were computed from the window as read above, so setting the level first cannot
  // influence the width.
  m_pImageFilters->SetCurrentWindowLevel(iLevel);
  m_pImageFilters->SetCurrentWindowWidth(iWidth);
  // The hint says whether every view hears it; a drag step (0) reaches the visible views at low
  // quality, the release repaints all.
  if (bNotify) m_pImageFilters->NotifyViews(lHint != 0 ? TRUE : FALSE);
}

// On FALSE the caller's window is left as it was; on success these four fields are filled and no
// others.
bool CSellanDoc::GetCurrentWindow(CDensityWindow& window) const {
  const CImageFilters* pChain = m_imageFilterCollection.GetCurrent();
  if (!pChain) return false;
  const CDensityConversion& conversion = pChain->m_densityConversion;
  window.iLowerDataLimit = conversion.iLowerDataLimit;
  window.iUpperDataLimit = conversion.iUpperDataLimit;
  window.iWindowWidth = conversion.GetWindowWidth();
  window.iWindowLevelUnlimited = conversion.GetWindowLevelUnlimited();
  return true;
}

void CSellanDoc::SetCurrentWindowLevel(int iLevel) {
  if (CImageFilters* pChain = m_imageFilterCollection.GetCurrent()) pChain->m_densityConversion.SetWindowLevel(iLevel);
}

void CSellanDoc::SetCurrentWindowWidth(int iWidth) {
  if (CImageFilters* pChain = m_imageFilterCollection.GetCurrent()) pChain->m_densityConversion.SetWindowWidth(iWidth);
}

BOOL CSellanDoc::SelectByName(const std::wstring& strName, BOOL bNotify) {
  CImageFilters* pChain = m_imageFilterCollection.Lookup(strName);
  m_imageFilterCollection.SelectFilters(pChain, bNotify);
  return pChain ? TRUE : FALSE;
}

void CSellanDoc::NotifyViews(BOOL bAll) { m_imageFilterCollection.NotifyViews(bAll); }

// The first hit wins, so the order of the tests is the order of precedence. Bit 0x10 shuts out bit
// 0x1: with 0x11 only the panorama annotations are tried, not the ordinary ones.
C3DObjectBase* CSellanDoc::HitTestObjectsByKind(const C3DSlicePlane& plane, const C2DVectorD& scale,
                                                const C2DVectorD& point, CDC* pDC, DWORD dwKinds) {
  if (m_iToolMode != 1 && m_iToolMode != 2 && m_iToolMode != 8) return nullptr;
  // The point lies on the plane, so its depth is 0. The implants and tubes are tested with this
  // volume position, the other collections with the plane's own coordinates.
  const C3DVectorD volume = plane.PlaneToVolume(C3DVectorD(point.x, point.y, 0.0));
  C3DObjectBase* pFound = nullptr;
  if (dwKinds & 0x10)
    pFound = m_panoramaAnnotations.HitTest(plane, scale, point, pDC);
  else if (dwKinds & 0x1)
    pFound = m_annotations.HitTest(plane, scale, point, pDC);
  if (!pFound && (dwKinds & 0x2)) pFound = m_cubes.HitTest(plane, scale, point, pDC);
  // The implants are tried with the ray from the point along the plane's normal.
  if (!pFound && (dwKinds & 0x8)) pFound = m_implants.HitTest3D(volume, plane.vectNormal);
  if (!pFound && (dwKinds & 0x4)) pFound = m_tubes.HitTest3D(volume);
  // No bit guards the splines; they get the mask itself and are asked last.
  if (!pFound) pFound = m_splines.HitTest(plane, scale, point, pDC, dwKinds);
  return pFound;
}

BOOL CSellanDoc::SetXYZFilterSetKind(unsigned uiKind, BOOL bSelectChain, BOOL bNotify) {
  // An unchanged kind ends here, so choosing it again neither selects a chain nor sends the view a
  // message.
  if (uiKind == m_ravoImageData.uiRenderingMethod) return FALSE;
  m_ravoImageData.uiRenderingMethod = uiKind;
  if (bSelectChain) {
    const wchar_t* name = uiKind == 0 ? XYZ_IMAGE_FILTERS
                          : uiKind == 2 ? RAVO_MIPS_IMAGE_FILTERS
                          : uiKind == 3 ? RAVO_RAYSUM_IMAGE_FILTERS
                                        : nullptr;
    if (!name) return FALSE;
    if (m_pImageFilters) m_pImageFilters->SelectByName(name, bNotify);
  }
  if (bNotify)
    if (auto* pView = dynamic_cast<CCmdTarget*>(FindViewOfClassName("CXYZView")))
      pView->SendMessage(WMU_UPDATE, 0, kXYZRenderingKindHint);
  return TRUE;
}

void CSellanDoc::SetMidSagittalLineVisible(BOOL bShow) {
  for (const wchar_t* key : {SLNR_CURVE_ID, TMJ1_CURVE_ID, TMJ2_CURVE_ID})
    if (auto* pCurve = m_splines.FindByName(key)) pCurve->ShowMidSagittalLine(bShow);
}

// The components come out as right, fore, up. With a voxel size of 0.2, a point 10 voxels to the
// right of the volume centre gives (2, 0, 0), provided the axes have unit length.
C3DVectorD CSellanDoc::VolumeToAttitudeMM(const C3DVectorD& point, const CAttitude& attitude) const {
  const C3DVectorD d = (point - attitude.v3dvolumeCenter) * GetVoxelSizeMM();
  return C3DVectorD(attitude.v3dright.Dot(d), attitude.v3dfore.Dot(d), attitude.v3dup.Dot(d));
}

// The order here is right, up, fore, so y and z are swapped against VolumeToAttitudeMM and the two
// results cannot be exchanged. The scale is the global volume's.
C3DVectorD CSellanDoc::VoxelToCuboidMm(const C3DVectorD& point, const CAttitude& attitude) {
  const C3DVectorD d = (point - attitude.v3dvolumeCenter) * ViewerGlobals().volume.m_dVoxelSizeZ;
  return C3DVectorD(attitude.v3dright.Dot(d), attitude.v3dup.Dot(d), attitude.v3dfore.Dot(d));
}

// Works in place and returns the former length: (3, 0, 4) becomes (0.6, 0, 0.8) and 5 is returned.
// The vector must not be zero, because its length is the divisor.
double CSellanDoc::NormalizeVector(C3DVectorD& v) {
  const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  v.x /= length;
  v.y /= length;
  v.z /= length;
  return length;
}
