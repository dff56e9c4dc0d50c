/*
 * Holds a slice plane's defaults, comparison, XML form, rescaling and coordinate conversion.
 * SetDefault gives the state that ReadXML then overwrites field by field, and WriteXML emits the
 * fields in the order in which ReadXML seeks them. The geometry methods multiply vectCenter by
 * fMMPerVoxel before relating it to a point in millimetres, so the two must change together, as
 * they do in RescaleToVoxelSize. ContainsPlane also depends on the process-wide factor, so
 * changing that alters the answer for all planes.
 */
#include "viewer/model/SlicePlane.h"

#include <climits>
#include <cmath>
#include <cstdlib>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/Xml/XmlDocument.h"
#include "platform/text/NumberText.h"

namespace {

// The single-precision values of the tolerances.
constexpr double kTolerance1e6 = static_cast<double>(1e-6f);
constexpr double kTolerance5e4 = static_cast<double>(0.0005f);
constexpr double kParallelTolerance = static_cast<double>(1e-4f);

const wchar_t kSettingsKey[] = L"SOFTWARE\\Halvex\\Orvella\\Settings";
const wchar_t kCoincidenceValue[] = L"dCoincidenceThresholdModifier";

double g_dCoincidenceFactor = 0.5;

std::wstring SlicePlaneVectorText(const C3DVectorD& v) { return FormatVectorText(v, L",", L"%.15f"); }
// Keeps six significant digits: 0.123456789 is written as 0.123457, so these numbers can come back
// from XML slightly rounded.
std::wstring SlicePlaneG(double value) { return plat::FormatText(L"%g", value); }
std::wstring SlicePlaneD(int value) { return plat::FormatText(L"%d", value); }
int SlicePlaneInt(const std::wstring& text) { return static_cast<int>(std::wcstol(text.c_str(), nullptr, 10)); }
BOOL SlicePlaneFlag(const std::wstring& text) { return SlicePlaneInt(text) != 0 ? TRUE : FALSE; }
int SlicePlaneRound(double value) { return static_cast<int>(std::lround(value)); }
// Truncated as the processor converts: NaN and values outside int give INT_MIN.
int SlicePlaneTruncate(double value) {
  // Converting an out-of-range double to int is undefined in C++, hence the test first. The limits
  // are exclusive and one beyond int, so 2147483647.9 still truncates to 2147483647; NaN fails
  // both comparisons.
  return value > -2147483649.0 && value < 2147483648.0 ? static_cast<int>(value) : INT_MIN;
}

}  // namespace

void C3DSlicePlane::SetDefault() {
  vectNormal = {1, 0, 0};
  dDistanceFromEye = 1.0;
  b2DMode = FALSE;
  bHighResolution = TRUE;
  bReverseVertical = FALSE;
  bReverseHorizontal = FALSE;
  vectVertical = {0, 1, 0};
  vectCenter = {0, 0, 0};
  iBinning = 0;
  fLayerThickness = 1.0;
  iWidthPx = 1;
  iHeightPx = 1;
  fWidthVx = 1.0;
  fHeightVx = 1.0;
  szUID.clear();
  fMMPerVoxel = 1.0;
  szMetaData.clear();
  // Must follow the assignments of iWidthPx and iHeightPx, since it copies their new values.
  iRequestedWidthPx = iWidthPx;
  iRequestedHeightPx = iHeightPx;
}

BOOL C3DSlicePlane::IsEqual(const C3DSlicePlane& o) const {
  // The scalar differences must be strictly below their tolerance, so a NaN in one of them makes a
  // plane unequal even to itself.
  const bool equal =
      SlicePlaneVectorText(vectNormal) == SlicePlaneVectorText(o.vectNormal) &&
      SlicePlaneVectorText(vectCenter) == SlicePlaneVectorText(o.vectCenter) &&
      SlicePlaneVectorText(vectVertical) == SlicePlaneVectorText(o.vectVertical) && iBinning == o.iBinning &&
      iWidthPx == o.iWidthPx && iHeightPx == o.iHeightPx &&
      std::fabs(fLayerThickness - o.fLayerThickness) < kTolerance1e6 &&
      std::fabs(fMMPerVoxel - o.fMMPerVoxel) < kTolerance1e6 &&
      std::fabs(dDistanceFromEye - o.dDistanceFromEye) < kTolerance1e6 &&
      std::fabs(fWidthVx - o.fWidthVx) < kTolerance5e4 && std::fabs(fHeightVx - o.fHeightVx) < kTolerance5e4 &&
      b2DMode == o.b2DMode && bHighResolution == o.bHighResolution && bReverseHorizontal == o.bReverseHorizontal &&
      bReverseVertical == o.bReverseVertical;
  return equal ? TRUE : FALSE;
}

std::wstring C3DSlicePlane::WriteXML() const {
  CXmlDocument doc;
  doc.AddElement(L"CrossSectionStructure");
  doc.SetAttribute(doc.GetCurrentPos(), L"version", L"1");
  // The order is part of the format: ReadXML searches forward only, so an entry moved ahead of its
  // turn here would be passed over and its field left unread.
  const std::pair<const wchar_t*, std::wstring> children[] = {
      {L"vectNormal", SlicePlaneVectorText(vectNormal)},
      {L"vectCenter", SlicePlaneVectorText(vectCenter)},
      {L"vectVertical", SlicePlaneVectorText(vectVertical)},
      {L"iBinning", SlicePlaneD(iBinning)},
      {L"fLayerThickness", SlicePlaneG(fLayerThickness)},
      {L"iWidthPx", SlicePlaneD(iWidthPx)},
      {L"iHeightPx", SlicePlaneD(iHeightPx)},
      {L"fWidthVx", SlicePlaneG(fWidthVx)},
      {L"fHeightVx", SlicePlaneG(fHeightVx)},
      {L"fMMPerVoxel", SlicePlaneG(fMMPerVoxel)},
      {L"dDistanceFromEye", SlicePlaneG(dDistanceFromEye)},
      {L"szUID", szUID},
      {L"b2DMode", SlicePlaneD(b2DMode ? 1 : 0)},
      {L"bHighResolution", SlicePlaneD(bHighResolution ? 1 : 0)},
      {L"szMetaData", szMetaData},
      {L"bReverseHorizontal", SlicePlaneD(bReverseHorizontal ? 1 : 0)},
      {L"bReverseVertical", SlicePlaneD(bReverseVertical ? 1 : 0)},
  };
  for (const auto& [name, value] : children) doc.AddElement(name, value.c_str(), XML_ADD_AS_CHILD);
  return doc.GetText();
}

BOOL C3DSlicePlane::ReadXML(const std::wstring& strText) {
  CXmlDocument doc;
  if (!doc.SetText(strText) || !doc.IsValidDocument()) return FALSE;
  if (!doc.FindElement(L"CrossSectionStructure")) return TRUE;
  // Text without a leading number reads as 0 and is refused. All refusals come before the first
  // assignment, so a FALSE result leaves the plane unchanged.
  if (SlicePlaneInt(doc.GetAttribute(doc.GetCurrentPos(), L"version")) < 1) return FALSE;
  doc.IntoElement();
  // Each child is searched after the last one found; a missing one leaves the position alone.
  std::wstring v;
  auto find = [&](const wchar_t* name) {
    const int parent = doc.GetParentPos(), current = doc.GetCurrentPos();
    if (doc.FindElement(name)) {
      v = doc.GetNodeText(doc.GetCurrentPos());
      return true;
    }
    doc.SetPosition(parent, current, 0);
    return false;
  };
  if (find(L"vectNormal")) vectNormal = ParseVectorText(v);
  if (find(L"vectCenter")) vectCenter = ParseVectorText(v);
  if (find(L"vectVertical")) vectVertical = ParseVectorText(v);
  if (find(L"iBinning")) iBinning = SlicePlaneInt(v);
  if (find(L"fLayerThickness")) fLayerThickness = plat::ParseDouble(v);
  if (find(L"iWidthPx")) iWidthPx = SlicePlaneTruncate(plat::ParseDouble(v));
  if (find(L"iHeightPx")) iHeightPx = SlicePlaneTruncate(plat::ParseDouble(v));
  if (find(L"fWidthVx")) fWidthVx = plat::ParseDouble(v);
  if (find(L"fHeightVx")) fHeightVx = plat::ParseDouble(v);
  if (find(L"fMMPerVoxel")) fMMPerVoxel = plat::ParseDouble(v);
  find(L"dDistanceFromEye");  // looked up, its value not taken
  if (find(L"szUID")) szUID = v;
  if (find(L"b2DMode")) b2DMode = SlicePlaneFlag(v);
  if (find(L"bHighResolution")) bHighResolution = SlicePlaneFlag(v);
  if (find(L"szMetaData")) szMetaData = v;
  if (find(L"bReverseHorizontal")) bReverseHorizontal = SlicePlaneFlag(v);
  if (find(L"bReverseVertical")) bReverseVertical = SlicePlaneFlag(v);
  // 1 x 1 is also the default, so a default plane read from a document without pixel sizes gets
  // them from the voxel sizes: fWidthVx 400.5 gives 401. This has to precede the copy into the
  // requested size.
  if (iWidthPx == 1 && iHeightPx == 1) {
    iWidthPx = SlicePlaneRound(fWidthVx);
    iHeightPx = SlicePlaneRound(fHeightVx);
  }
  iRequestedWidthPx = iWidthPx;
  iRequestedHeightPx = iHeightPx;
  return TRUE;
}

BOOL C3DSlicePlane::ContainsPlane(const C3DVectorD& normal, const C3DVectorD& point) const {
  // The dot product is the cosine of the angle only for unit normals, which the caller and the
  // stored plane must supply. The tolerance then admits about 0.8 degrees, and the outer fabs
  // accepts opposite normals.
  const bool parallel = std::fabs(std::fabs(vectNormal.Dot(normal)) - 1.0) < kParallelTolerance;
  const double distance = std::fabs((point - vectCenter * fMMPerVoxel).Dot(vectNormal));
  // With 0.2 mm voxels and factor 0.5 the limit is 0.1 mm: a point 0.05 mm off the plane matches,
  // one at the limit does not. Factor 0 matches nothing, because the comparison is strict.
  return parallel && fMMPerVoxel * g_dCoincidenceFactor > distance ? TRUE : FALSE;
}

double C3DSlicePlane::GetCoincidenceThresholdModifier() { return g_dCoincidenceFactor; }

double C3DSlicePlane::CoincidenceThresholdModifier(double value) {
  if (value >= 0) return g_dCoincidenceFactor = value;
  // The machine-wide value serves as the default for the per-user lookup that follows, so a user's
  // own setting wins and 0.5 remains when neither exists.
  double dStored = CRegistryEx(HKEY_LOCAL_MACHINE, kSettingsKey).GetDouble(kCoincidenceValue, 0.5);
  dStored = CRegistryEx(HKEY_CURRENT_USER, kSettingsKey).GetDouble(kCoincidenceValue, dStored);
  return g_dCoincidenceFactor = dStored < 0 ? 0.0 : dStored;
}

double C3DSlicePlane::RescaleToVoxelSize(double dMMPerVoxel) {
  // Going from 0.4 to 0.2 mm gives 2: a centre at voxel 100 moves to 200 and stays at 40 mm, and
  // 300 pixels become 600. fLayerThickness and the requested size are not scaled.
  const double a = fMMPerVoxel / dMMPerVoxel;
  // Not positive, too small, or not finite (a zero size): the plane stays as it is.
  if (!(a > 0) || std::fabs(a) < kTolerance1e6 || !std::isfinite(a)) return kTolerance1e6;
  vectCenter *= a;
  iWidthPx = SlicePlaneRound(iWidthPx * a);
  iHeightPx = SlicePlaneRound(iHeightPx * a);
  fWidthVx = std::round(fWidthVx * a);
  fHeightVx = std::round(fHeightVx * a);
  fMMPerVoxel = dMMPerVoxel;
  return fHeightVx;
}

C3DVectorD C3DSlicePlane::PlaneToVolume(const C3DVectorD& point) const {
  if (b2DMode) return point;
  const double x = bReverseHorizontal ? -point.x : point.x;
  const double y = bReverseVertical ? -point.y : point.y;
  // Flips negate the plane coordinates, so they mirror about the centre. For the default axes the
  // right axis is (0, 0, -1); with centre (10, 0, 0) and 0.5 mm voxels, plane point (3, 2) becomes
  // (5, 2, -3), or (5, 2, 3) when reversed horizontally.
  return vectCenter * fMMPerVoxel + GetRight() * x + vectVertical * y;
}

C3DVectorD C3DSlicePlane::VolumeToPlane(const C3DVectorD& point) const {
  if (b2DMode) return point;
  // Undoes the example in PlaneToVolume: (5, 2, -3) less the centre is (0, 2, -3), whose dot
  // products give 3 and 2. The offset along the normal is dropped, so points off the plane are
  // projected onto it. The y round trip is exact only for a unit vectVertical, which is not
  // normalised here.
  const C3DVectorD d = point - vectCenter * fMMPerVoxel;
  const double x = GetRight().Dot(d);
  const double y = vectVertical.Dot(d);
  return {bReverseHorizontal ? -x : x, bReverseVertical ? -y : y, 0.0};
}
