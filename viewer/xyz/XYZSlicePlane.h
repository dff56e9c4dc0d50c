// The request plane of an XYZ-style slice window and the splitter position of the tomosynthesis
// layout, shared by the views that show slices of one attitude (the XYZ tab and the airway views).
//   BuildXYZSlicePlane: window 129 (Z, "ViewU"), 130 (Y, "ViewF") or 131 (X, "ViewR") of the
// attitude, its pixel size truncated; with an own attitude (cuboid longer than 0) the plane carries
// it as metadata in millimetres. FALSE, the plane untouched, for any other window.
//   TakeRavoImage: a rendered volume image for the 3D window, accepted only with the suffix
// "ViewRavo" and while the window exists: the plane with an empty 2 x 2 raw image, the colour
// pixels, the bitmap rebuilt and repainted at once; TRUE when taken.
//   TomosynthesisLayoutPosition: (dTomosynthesisLayoutX, -dTomosynthesisLayoutY) of HKCU
// "SOFTWARE\Halvex\Orvella\Layout\XYZ" (C-locale text, default 0.5, clamped to -1..1), negated by
// the attitude's flips. User-interface thread only.
#pragma once
#include <string>

#include "platform/bitmaptypes.h"
#include "platform/wintypes.h"
#include "rendering/volume/Array2D.h"
#include "viewer/model/Attitude.h"
#include "viewer/model/SlicePlane.h"

class CRavoWnd;

BOOL BuildXYZSlicePlane(const CAttitude& a, const CAttitude& own, int nWnd, const std::wstring& strViewId,
                        double dMMPerVoxel, int nBinning, double fLayerThickness, double fScaleFactor,
                        BOOL bIsHighRes, C3DSlicePlane& plane);
// The number of a new slice view: one sequence for every view kind, so that no two views share the
// number their images are routed by.
int NextSliceViewNumber();
// The message-id suffix of a slice window; null for another window.
const wchar_t* XYZSliceSuffix(int nWnd);
BOOL TakeRavoImage(CRavoWnd* pWnd, const C3DSlicePlane& plane, const CArray2D<RGBQUAD>& image,
                   const std::wstring& strMessageID);
void TomosynthesisLayoutPosition(const CAttitude& a, double& x, double& y);
