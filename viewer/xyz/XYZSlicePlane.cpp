/*
 * Turns an attitude into the geometry of a slice request and hands a finished volume image to its
 * window. Message ids have the form view id, dot, suffix: the slice request writes one into the
 * plane's UID, and the image taker checks the part behind the dot. Centre and size stay in voxels;
 * only the metadata is converted.
 */
#include "viewer/xyz/XYZSlicePlane.h"

#include <algorithm>
#include <cmath>

#include "foundation/Registry/RegistryEx.h"
#include "viewer/xyz/RavoWnd.h"

namespace {

// A zero vector comes back as it is, which avoids dividing by zero.
C3DVectorD Unit(const C3DVectorD& v) {
  const double length = v.Length();
  return length > 0 ? v / length : v;
}

}  // namespace

int NextSliceViewNumber() {
  static int next = 1;
  return next++;
}

const wchar_t* XYZSliceSuffix(int nWnd) {
  switch (nWnd) {
    case 129: return L"ViewU";
    case 130: return L"ViewF";
    case 131: return L"ViewR";
    default: return nullptr;
  }
}

BOOL BuildXYZSlicePlane(const CAttitude& a, const CAttitude& own, int nWnd, const std::wstring& strViewId,
                        double dMMPerVoxel, int nBinning, double fLayerThickness, double fScaleFactor,
                        BOOL bIsHighRes, C3DSlicePlane& plane) {
  const wchar_t* suffix = XYZSliceSuffix(nWnd);
  if (!suffix) return FALSE;
  plane = C3DSlicePlane();
  plane.szUID = strViewId + L"." + suffix;
  plane.fMMPerVoxel = dMMPerVoxel;
  plane.iBinning = nBinning;
  plane.fLayerThickness = fLayerThickness;
  plane.bHighResolution = bIsHighRes ? TRUE : FALSE;
  C3DVectorD axis, normal, vertical;
  double w = 0, h = 0;
  switch (nWnd) {
    case 129:
      // The axis only places the plane; normal and vertical say how it is looked at. Under
      // bZFlipped those two turn round and bReverseVertical is set, while the axis stays as it is.
      axis = a.v3dup;
      normal = a.bZFlipped ? -a.v3dup : a.v3dup;
      vertical = a.bZFlipped ? -a.v3dfore : a.v3dfore;
      w = a.v3dcuboid.x, h = a.v3dcuboid.y;
      plane.bReverseVertical = a.bZFlipped ? TRUE : FALSE;
      break;
    case 130:
      axis = a.v3dfore;
      normal = -a.v3dfore;
      vertical = a.v3dup;
      w = a.v3dcuboid.x, h = a.v3dcuboid.z;
      break;
    default:
      axis = a.v3dright;
      normal = a.bXFlipped ? -a.v3dright : a.v3dright;
      vertical = a.v3dup;
      w = a.v3dcuboid.y, h = a.v3dcuboid.z;
      plane.bReverseHorizontal = a.bXFlipped ? TRUE : FALSE;
      break;
  }
  plane.fWidthVx = w, plane.fHeightVx = h;
  plane.iWidthPx = TruncPixels(w * fScaleFactor / a.fVoxelRatio);
  plane.iHeightPx = TruncPixels(h * fScaleFactor / a.fVoxelRatio);
  // Slides the volume centre along the axis onto the plane through the point of interest: with
  // axis (0, 0, 1), centre z 200 and point z 150, t is 50 and the plane's centre gets z 150.
  const double t = (a.v3dvolumeCenter - a.v3dpoi).Dot(axis);
  plane.vectCenter = a.v3dvolumeCenter - axis * t;
  plane.vectNormal = Unit(normal);
  plane.vectVertical = Unit(vertical);
  plane.dDistanceFromEye = std::fabs(a.fDistanceToEye);
  if (own.v3dcuboid.Length() > 0) {
    // The own attitude travels in millimetres.
    CAttitude mm = own;
    // Scales a copy, so the caller's attitude stays in voxels.
    const double m = plane.fMMPerVoxel;
    mm.v3dpoi *= m, mm.v3dcuboid *= m, mm.v3dvolumeDimensions *= m, mm.v3dvolumeCenter *= m;
    mm.fDistanceToEye *= m;
    plane.szMetaData = mm.GetXML(false);
  }
  return TRUE;
}

BOOL TakeRavoImage(CRavoWnd* pWnd, const C3DSlicePlane& plane, const CArray2D<RGBQUAD>& image,
                   const std::wstring& strMessageID) {
  const std::size_t dot = strMessageID.find(L'.');
  if (dot == std::wstring::npos || strMessageID.substr(dot + 1) != L"ViewRavo" || !pWnd) return FALSE;
  const CArray2D<unsigned short> empty(0, 1, 0, 1);
  pWnd->AddRawImage(plane, empty, nullptr);
  pWnd->m_a2dRGBImage = image;
  pWnd->m_bShowingHighRes = plane.bHighResolution;
  pWnd->OnImageChanged();
  pWnd->Invalidate(TRUE);
  pWnd->UpdateWindow();
  pWnd->OnRavoImageArrived();
  return TRUE;
}

void TomosynthesisLayoutPosition(const CAttitude& a, double& x, double& y) {
  CRegistryEx key(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Layout\\XYZ");
  x = std::clamp(key.GetDouble(L"dTomosynthesisLayoutX", 0.5), -1.0, 1.0);
  // Y is negated before the flips apply: the default 0.5 gives -0.5, and 0.5 again with bZFlipped.
  y = -std::clamp(key.GetDouble(L"dTomosynthesisLayoutY", 0.5), -1.0, 1.0);
  if (a.bXFlipped) x = -x;
  if (a.bZFlipped) y = -y;
}
