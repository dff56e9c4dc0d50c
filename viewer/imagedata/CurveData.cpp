/*
 * Turns a curve of control points, held in millimetres, into cross-section planes and panorama
 * strips, and saves, loads and displays the result. Points arrive through AddPoint or ReadXML;
 * CalculateVectors then orders them, builds the sections and strips and sets m_bCalculated,
 * without which the plane getters and IsVisible give nothing. UpdateXSections can repeat that
 * calculation with the document's settings and then fills the line markers for a view. Registered
 * views are told of selection changes by messages. Code here changes between millimetres and
 * voxels often, so check the unit of a vector before using it.
 */
#include "viewer/imagedata/CurveData.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <memory>
#include <cwctype>

#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "foundation/Xml/XmlDocument.h"
#include "platform/text/NumberText.h"
#include "platform/ui/core/CmdTarget.h"
#include "platform/ui/core/CmdUI.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/imagedata/CurveDocument.h"
#include "viewer/imagedata/CrossSectionImageData.h"
#include "viewer/imagedata/PanoramaImageData.h"
#include "viewer/model/ColorControls.h"
#include "viewer/model/GuidText.h"

IMPLEMENT_SERIAL(CCurveData, CAnnotationBase, 0)

namespace {

constexpr LPARAM kHintSelection = 0x2007;  // SELECTION | AXIAL | PANORAMA | XSECTION
constexpr LPARAM kHintCurrentOff = 0x1007;  // CURRENT_XSEC | AXIAL | PANORAMA | XSECTION
constexpr LPARAM kHintCurrentSet = 0x5007;  // CURRENT_XSEC | SET | AXIAL | PANORAMA | XSECTION
// The constructor allots this many lists of panorama planes, and BuildPanorama ignores an index
// outside them. CalculateVectors fills list 0.
constexpr int kPanoramaLists = 5;

// Registry access to the curve's DWORD display values in either view.
class CCurveRegistry : public CRegistryEx {
 public:
  using CRegistryEx::CRegistryEx;
  // A failed read leaves value untouched, and LoadSettings relies on the result to keep the
  // present field.
  bool ReadDword(const std::wstring& name, int& value) const {
    DWORD raw = 0;
    if (!ReadFourBytes(name, raw)) return false;
    value = static_cast<int>(raw);
    return true;
  }
};

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3, where a plain cast would give 2 and -2.
int RoundHalfAway(double value) { return static_cast<int>(std::lround(value)); }

std::wstring FlagText(bool value) { return value ? L"TRUE" : L"FALSE"; }

// Case doesn't matter, so "true" and "True" count. Other text, such as "1" or a padded word, reads
// as false.
bool IsTrueText(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
  return text == L"TRUE";
}

// Reads the first element of the name among the children after the cursor; the cursor moves to it
// when found and stays when not.
bool FindNext(CXmlDocument& doc, const wchar_t* name) {
  const int parent = doc.GetParentPos(), current = doc.GetCurrentPos();
  if (doc.FindElement(name)) return true;
  doc.SetPosition(parent, current, 0);
  return false;
}

// The same from the first child of the element the cursor is in.
bool FindFromFirst(CXmlDocument& doc, const wchar_t* name) {
  // Position 0 stands before the first child. If the name isn't found the cursor stays there and
  // doesn't return to where it was, so a FindNext that follows searches from the start.
  doc.SetPosition(doc.GetParentPos(), 0, 0);
  return FindNext(doc, name);
}

}  // namespace

// Rounds to the nearest alpha step and limits the result to 0..255: 10 % is 25.5 and gives 26, 50
// % is 127.5 and gives 128, and 120 % gives 255.
int PercentToAlpha(double percent) {
  const double value = std::round(percent * 255.0 / 100.0);
  return static_cast<int>(std::clamp(value, 0.0, 255.0));
}

// Places a label at a, on the side away from b, so that the line from a to b doesn't run through
// the text. On a sloping line the box is centred on a and then pushed back along the line until a
// lies on its edge. For a 40 x 16 text, a = (100, 100) and b = (200, 200), the slope is 1, both
// shifts are 8 and the box starts at (72, 84), which puts its bottom edge at y = 100.
QRectF PlaceLabelRect(const std::wstring& text, const QPointF& a, const QPointF& b, const QFont& font) {
  const QFontMetricsF metrics(font);
  const QString qtext = QString::fromStdWString(text);
  const double width = metrics.horizontalAdvance(qtext), height = metrics.height();
  double x = a.x(), y = a.y();
  const double hw = width / 2, hh = height / 2;
  int iw = static_cast<int>(hw), ih = static_cast<int>(hh);
  int dx = 0, dy = 0;
  // A vertical line has no finite slope, so it is handled before the division. The text is centred
  // on a in x and stands above it if b is below.
  if (b.x() == a.x()) {
    dx = -iw;
    dy = b.y() > a.y() ? -2 * ih : 0;
  } else {
    const double m = (b.y() - a.y()) / (b.x() - a.x());
    // On a level line the test of y further down can't tell on which side b lies, so the order in
    // x decides here.
    if (std::fabs(m) < static_cast<double>(1e-6f)) {
      dy = -ih;
      dx = b.x() > a.x() ? -2 * iw : 0;
    } else {
      x -= iw;
      y -= ih;
      // Compares the box's own diagonal with the slope to find the edge the line crosses. A flat
      // line leaves through a side, so the vertical shift is cut down; a steep one leaves through
      // top or bottom, so the horizontal shift is.
      if (std::fabs(height / width) > std::fabs(m))
        ih = static_cast<int>(std::fabs(hw * m));
      else
        iw = static_cast<int>(std::fabs(hh / m));
      const bool below = b.y() > a.y();
      if (m > 0) {
        dx = below ? -iw : iw;
        dy = below ? -ih : ih;
      } else {
        dx = below ? iw : -iw;
        dy = below ? -ih : ih;
      }
    }
  }
  return QRectF(x + dx, y + dy, width, height);
}

// ---------------------------------------------------------------------------------------------
// Construction and copying

CCurveData::CCurveData(double fAccuracy, ICurveDocument* pDocument, const std::wstring& strKey)
    : m_fAccuracy(fAccuracy), m_pDocument(pDocument) {
  crLine = 0x00FFFF;
  crPoints = 0x002FF9;
  uid = strKey;
  // Gives the calculated state its starting values, among them -1 for the section order, which
  // means not yet decided.
  ClearPoints();
  m_vecPanoramaPlanes.resize(kPanoramaLists);
}

// The default constructor runs first because the assignment doesn't cover every member. The
// registered views are not taken over, so a copy sends messages to nobody until views register
// with it.
CCurveData::CCurveData(const CCurveData& other) : CCurveData() { *this = other; }

CCurveData& CCurveData::operator=(const CCurveData& other) {
  if (this == &other) return *this;
  m_planePseudoPanorama = other.m_planePseudoPanorama;
  m_vecPanoramaPlanes = other.m_vecPanoramaPlanes;
  m_arrControlPoints = other.m_arrControlPoints;
  m_arrCrossSections = other.m_arrCrossSections;
  m_bCrossSectionNormalReversed = other.m_bCrossSectionNormalReversed;
  m_iCrossSectionOrderReversed = other.m_iCrossSectionOrderReversed;
  m_bShowMidSagittalLine = other.m_bShowMidSagittalLine;
  m_bCalculated = other.m_bCalculated;
  m_dmmMidSagittalLinePos = other.m_dmmMidSagittalLinePos;
  m_fAccuracy = other.m_fAccuracy;
  m_iLogChannel = other.m_iLogChannel;
  m_iPanoramaIndex = other.m_iPanoramaIndex;
  m_iCurrentCrossSection = other.m_iCurrentCrossSection;
  m_iLabelInterval = other.m_iLabelInterval;
  m_pAttitude = other.m_pAttitude;
  // The pointer is copied, so both curves use the same document, which must outlive them.
  m_pDocument = other.m_pDocument;
  m_setSelectedCrossSections = other.m_setSelectedCrossSections;
  uid = other.uid;
  m_v3DFore = other.m_v3DFore;
  v3DdPlaneNormal = other.v3DdPlaneNormal;
  v3DdPlanePoint = other.v3DdPlanePoint;
  m_vecPanoramaStrips = other.m_vecPanoramaStrips;
  m_bShowCrossSections = other.m_bShowCrossSections;
  iLineThickness = other.iLineThickness;
  crLine = other.crLine;
  crPoints = other.crPoints;
  m_iOpacity = other.m_iOpacity;
  logFont = other.logFont;
  m_iPanoramaSelectionOpacity = other.m_iPanoramaSelectionOpacity;
  m_crCrossSectionSelection = other.m_crCrossSectionSelection;
  m_crCurrentCrossSection = other.m_crCurrentCrossSection;
  m_bSelected = other.m_bSelected;
  m_iSplinePointSize = other.m_iSplinePointSize;
  m_bDrawSelection = other.m_bDrawSelection;
  m_dmmPanoramaWidth = other.m_dmmPanoramaWidth;
  m_bMainArch = other.m_bMainArch;
  return *this;
}

// Takes over display settings only: opacities, colours and point size on top of what the base
// class copies. Points, planes and selection stay, unlike with operator=. For an object that isn't
// a curve the base part is all that is copied.
void CCurveData::CopyFrom(const C3DObjectBase* pOther) {
  CAnnotationBase::CopyFrom(pOther);
  const CCurveData* pCurve = dynamic_cast<const CCurveData*>(pOther);
  if (!pCurve) return;
  m_iOpacity = pCurve->m_iOpacity;
  m_iPanoramaSelectionOpacity = pCurve->m_iPanoramaSelectionOpacity;
  m_crCrossSectionSelection = pCurve->m_crCrossSectionSelection;
  m_crCurrentCrossSection = pCurve->m_crCurrentCrossSection;
  m_iSplinePointSize = pCurve->m_iSplinePointSize;
}

BOOL CCurveData::IsVisible() const {
  if (!bVisible || !m_bCalculated || !m_pAttitude) return FALSE;
  // For unit vectors the dot product is the cosine of the angle between the curve's plane and the
  // view, so the curve shows if the two are parallel or exactly opposite. A tilt of 1 degree gives
  // about 0.99985 and hides it. The zero normal left by ClearPoints gives 0 and hides it too.
  const float dot = static_cast<float>(v3DdPlaneNormal.Dot(m_pAttitude->v3dup));
  return std::fabs(std::fabs(dot) - 1.0f) < 1e-6f ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------------------------
// Points

void CCurveData::ClearPoints() {
  m_arrControlPoints.clear();
  m_arrCrossSections.clear();
  m_setSelectedCrossSections.clear();
  m_vecPanoramaStrips.clear();
  // The planes in m_vecPanoramaPlanes are not emptied here; this flag is what keeps
  // GetPanoramaCrossSectionPlane from using them until the next calculation.
  m_bCalculated = FALSE;
  m_iCurrentCrossSection = -1;
  v3DdPlaneNormal = C3DVectorD(0, 0, 0);
  v3DdPlanePoint = C3DVectorD(0, 0, 0);
  // A length that isn't positive sets the position to -1, meaning no position.
  ResetMidSagittalLinePos(-1);
  m_bCrossSectionNormalReversed = FALSE;
  SetSelected(FALSE);
  m_iCrossSectionOrderReversed = -1;
  m_bLockMidSagittalLine = FALSE;
}

int CCurveData::AddPoint(const C3DVectorD& point) {
  // The planes no longer match the points, so the getters refuse them until CalculateVectors has
  // run again.
  m_bCalculated = FALSE;
  m_arrControlPoints.push_back(point);
  return static_cast<int>(m_arrControlPoints.size()) - 1;
}

// Hands over the raw control points in millimetres, without moving them into one plane as
// GetSplineInVolume does. The caller still has to calculate the spline.
void CCurveData::FillSampler(CCardinalSpline3D& sampler) const {
  sampler = CCardinalSpline3D();
  sampler.m_vecv3ddControlPoints = m_arrControlPoints;
}

void CCurveData::ResetMidSagittalLinePos(double dmmLength) {
  // Written as a negated comparison so that a length that is not a number also ends here.
  if (!(dmmLength > 0) || !m_bMidSagittalLineEnabled) {
    m_dmmMidSagittalLinePos = -1;
    return;
  }
  // The centre is kept in voxels and the control points in millimetres, hence the factor.
  const double centreX = m_pAttitude ? m_pAttitude->v3dvolumeCenter.x * VoxelSize() : 0.0;
  bool left = false, right = false;
  for (const C3DVectorD& p : m_arrControlPoints) (p.x >= centreX ? right : left) = true;
  // A curve with points on both sides of the centre gets its middle, one wholly on the left its
  // end, and one wholly on the right its start: 60, 120 and 0 for a length of 120 mm. With up
  // along +z, CalculateVectors orders the ends towards larger x, so the chosen end is the one
  // nearer the centre. Without points the result is 0.
  if (!left)
    m_dmmMidSagittalLinePos = 0;
  else
    m_dmmMidSagittalLinePos = right ? dmmLength / 2 : dmmLength;
}

// ---------------------------------------------------------------------------------------------
// Selection of cross-sections

void CCurveData::SelectCrossSection(int index, BOOL bNotify) {
  if (index < 0) return;
  // The insertion reports whether the index was new, so selecting a section twice doesn't make the
  // views update again.
  const bool inserted = m_setSelectedCrossSections.insert(index).second;
  if (inserted && bNotify) NotifyViews(nullptr, kHintSelection, WPARAM(0));
}

void CCurveData::DeselectCrossSection(int index, BOOL bNotify) {
  if (m_setSelectedCrossSections.erase(index) == 0) return;
  if (bNotify) NotifyViews(nullptr, kHintSelection, WPARAM(0));
}

void CCurveData::SetSelectedCrossSections(const int* pIndexes, int count, BOOL bNotify) {
  // The new list replaces the old selection; a null list just clears it, and duplicates collapse
  // in the set. The views are told even if the selection ends up the same.
  m_setSelectedCrossSections.clear();
  if (pIndexes)
    for (int i = 0; i < count; ++i) m_setSelectedCrossSections.insert(pIndexes[i]);
  if (bNotify) NotifyViews(nullptr, kHintSelection, WPARAM(0));
}

BOOL CCurveData::GetSelectedCrossSections(int* pOut, int max) const {
  // On an empty selection pOut isn't touched. TRUE only says that something is selected: with more
  // indexes than max, the rest are left out without a sign.
  if (m_setSelectedCrossSections.empty()) return FALSE;
  int written = 0;
  for (int index : m_setSelectedCrossSections) {
    if (written >= max) break;
    pOut[written++] = index;
  }
  return TRUE;
}

int CCurveData::SetCurrentCrossSection(int index, BOOL bNotify) {
  const int previous = m_iCurrentCrossSection;
  // Sent before the field changes, so a view that handles it still finds the old index and can
  // clear its mark. Going from 3 to 5 sends the first message with 3 in place and the second with
  // 5; a new index of -1 sends only the first.
  if (bNotify && previous >= 0) NotifyViews(nullptr, kHintCurrentOff, WPARAM(0));
  m_iCurrentCrossSection = index;
  if (bNotify && index >= 0) NotifyViews(nullptr, kHintCurrentSet, WPARAM(0));
  return previous;
}

BOOL CCurveData::ExchangeSelected(BOOL bSelected) {
  const BOOL previous = m_bSelected;
  m_bSelected = bSelected;
  return previous;
}

// ---------------------------------------------------------------------------------------------
// Views

void CCurveData::RegisterView(CCmdTarget* pView) {
  // The check for duplicates keeps a view from receiving the same message twice. The list holds
  // plain pointers, so a view must unregister before it is destroyed.
  if (std::find(m_listViews.begin(), m_listViews.end(), pView) == m_listViews.end()) m_listViews.push_back(pView);
}

void CCurveData::UnregisterView(CCmdTarget* pView) { m_listViews.remove(pView); }

CCmdTarget* CCurveData::FindView(const CRuntimeClass* pClass) const {
  // With several views of the class, the one registered first is returned.
  for (CCmdTarget* pView : m_listViews)
    if (pView && pView->IsKindOf(pClass)) return pView;
  return nullptr;
}

// The sender is skipped, since it already knows of its change; a null sender reaches all
// registered views. The messages are sent and not posted, so the handlers have run when this
// returns.
void CCurveData::NotifyViews(CCmdTarget* pSender, LPARAM lHint, WPARAM wParam) {
  // A handler may register or unregister views: walk a copy.
  const std::list<CCmdTarget*> views = m_listViews;
  for (CCmdTarget* pView : views)
    if (pView && pView != pSender) pView->SendMessage(WMU_UPDATE, wParam, lHint);
}

void CCurveData::PostToViews(UINT message, WPARAM wParam, LPARAM lParam) {
  // Posted messages are handled later, outside this loop, so the list can't change under it and
  // needs no copy, unlike in NotifyViews.
  for (CCmdTarget* pView : m_listViews)
    if (pView) pView->PostMessage(message, wParam, lParam);
}

// ---------------------------------------------------------------------------------------------
// Registry display settings

void CCurveData::LoadSettings(HKEY hRoot, const std::wstring& strSubKey) {
  CAnnotationBase::LoadSettings(hRoot, strSubKey);
  CCurveRegistry key(hRoot);
  if (!key.OpenKey(strSubKey)) return;
  int value = 0;
  if (key.ReadDword(L"iOpacity", value)) m_iOpacity = value;
  if (key.ReadDword(L"iPanoramaSelectionOpacity", value)) m_iPanoramaSelectionOpacity = value;
  if (key.ReadDword(L"crCrossSectionSelection", value)) m_crCrossSectionSelection = static_cast<COLORREF>(value);
  if (key.ReadDword(L"crCurrentCrossSection", value)) m_crCurrentCrossSection = static_cast<COLORREF>(value);
  if (key.ReadDword(L"iSplinePointSize", value)) m_iSplinePointSize = value;
  if (key.ReadDword(L"iCrossSectionNum", value)) m_iCrossSectionNum = value;
  // Limited on reading, so a stored 150 becomes 100 and -5 becomes 0.
  if (key.ReadDword(L"iCrossSectionCoveragePercent", value)) m_iCrossSectionCoveragePercent = std::clamp(value, 0, 100);
  key.Close();
}

void CCurveData::SaveSettings(HKEY hRoot, const std::wstring& strSubKey) {
  CAnnotationBase::SaveSettings(hRoot, strSubKey);
  CCurveRegistry key(hRoot);
  if (!key.CreateKey(strSubKey)) return;
  // The names must match those in LoadSettings. Colours are written as integers and cast back
  // there, which keeps their bits.
  key.WriteInt(L"iOpacity", m_iOpacity);
  key.WriteInt(L"iPanoramaSelectionOpacity", m_iPanoramaSelectionOpacity);
  key.WriteInt(L"crCrossSectionSelection", static_cast<int>(m_crCrossSectionSelection));
  key.WriteInt(L"crCurrentCrossSection", static_cast<int>(m_crCurrentCrossSection));
  key.WriteInt(L"iSplinePointSize", m_iSplinePointSize);
  key.WriteInt(L"iCrossSectionNum", m_iCrossSectionNum);
  key.WriteInt(L"iCrossSectionCoveragePercent", m_iCrossSectionCoveragePercent);
  key.Close();
}

// ---------------------------------------------------------------------------------------------
// XML

std::wstring CCurveData::WriteXML(BOOL bFull) const {
  CXmlDocument doc;
  doc.AddElement(L"CARDINAL_SPLINE");
  doc.SetAttribute(doc.GetCurrentPos(), L"uid", uid.c_str());
  doc.IntoElement();
  // %g keeps six significant digits, so 123.456789 is written as 123.457.
  doc.AddElement(L"fAccuracy", plat::FormatText(L"%g", m_fAccuracy).c_str());
  // A short record, or a curve without points, carries just the uid and the accuracy. ReadXML
  // returns without changes on such an element because SPLINE_POINTS is missing.
  if (bFull && !m_arrControlPoints.empty()) {
    doc.AddElement(L"SPLINE_POINTS");
    doc.IntoElement();
    for (const C3DVectorD& p : m_arrControlPoints) doc.AddElement(L"Vector", FormatVectorText(p).c_str());
    doc.LeaveElement();
    doc.AddElement(L"SPLINE_ORIENTATION");
    doc.IntoElement();
    doc.AddElement(L"UP", FormatVectorText(v3DdPlaneNormal).c_str());
    doc.AddElement(L"FORE", FormatVectorText(m_v3DFore).c_str());
    doc.LeaveElement();
    // The plane's centre is written in millimetres.
    C3DSlicePlane plane = m_planePseudoPanorama;
    // Done on a copy, so the member keeps its centre in voxels. ReadXML divides by the plane's
    // voxel size to undo it.
    plane.vectCenter = plane.GetCenterMM();
    doc.AddSubDocument(plane.WriteXML().c_str());
    // From the orientation onwards ReadXML mostly searches forward from the last child it found,
    // so this order has to be kept: a child moved ahead of an earlier one would be passed over and
    // read as missing.
    doc.AddElement(L"fmmMidSagittalLinePos", plat::FormatText(L"%g", m_dmmMidSagittalLinePos).c_str());
    // Saved as shown only if the line can really be seen, by the same three conditions as in
    // IsMidSagittalLineShown.
    doc.AddElement(L"bShowMidSagittalLine",
                   FlagText(m_bShowMidSagittalLine && m_dmmMidSagittalLinePos >= 0 && m_bMidSagittalLineEnabled).c_str());
    doc.AddElement(L"bCrossSectionNormalReversed", FlagText(m_bCrossSectionNormalReversed).c_str());
    // An undecided order of -1 is saved as not reversed, so it comes back as 0.
    doc.AddElement(L"bCrossSectionOrderReversed", FlagText(m_iCrossSectionOrderReversed == 1).c_str());
    doc.AddElement(L"bLockMidSagittalLine", FlagText(m_bLockMidSagittalLine).c_str());
    doc.AddElement(L"iCrossSectionDivide", plat::FormatText(L"%d", m_iCrossSectionNum).c_str());
  }
  return doc.GetText();
}

// Replaces the curve by the one in the text. Text that is invalid, or has no CARDINAL_SPLINE or
// SPLINE_POINTS, leaves the curve as it was, because nothing is changed before those checks.
// dAngle is in radians and affects points of versions up to 3.
void CCurveData::ReadXML(const std::wstring& strText, int iVersion, double dAngle,
                         const CCrossSectionImageData& crossSection, const CPanoramaImageData& panorama,
                         BOOL bCorrectOrientation) {
  CSmartLog_ log(m_iLogChannel, L"CCurveData::ReadXML(iVersion = %d)", iVersion);
  CViewerGlobals& globals = ViewerGlobals();
  CXmlDocument doc;
  ParseCached(globals.pCurveParsed, globals.strCurveParseText, strText, doc);
  if (!doc.IsValidDocument() || !doc.FindElement(L"CARDINAL_SPLINE")) return;
  doc.IntoElement();
  const auto valueOf = [&doc, iVersion]() {
    const int pos = doc.GetCurrentPos();
    // Version 1 keeps a value in an attribute, later versions in the element's text.
    return iVersion == 1 ? doc.GetAttribute(pos, L"value") : doc.GetNodeText(pos);
  };

  const double fAccuracy = FindFromFirst(doc, L"fAccuracy") ? plat::ParseDouble(valueOf()) : 0.0;
  // Read ahead of the points because CalculateVectors needs it, and held in a local because
  // ClearPoints sets the field back to -1.
  const bool bOrderReversed = FindFromFirst(doc, L"bCrossSectionOrderReversed") && IsTrueText(valueOf());
  if (!FindFromFirst(doc, L"SPLINE_POINTS")) return;
  ClearPoints();
  // Has to stand after ClearPoints and before CalculateVectors, which switches the flag if it
  // reverses the points.
  m_iCrossSectionOrderReversed = bOrderReversed ? 1 : 0;
  m_fAccuracy = fAccuracy;
  m_bCalculated = FALSE;

  const double mmPerVoxel = VoxelSize();
  const C3DVectorD centre = m_pAttitude ? m_pAttitude->v3dvolumeCenter * mmPerVoxel : C3DVectorD(0, 0, 0);
  const double c = std::cos(dAngle), s = std::sin(dAngle);
  doc.IntoElement();
  while (FindNext(doc, L"Vector")) {
    C3DVectorD p = ParseVectorText(valueOf());
    if (iVersion <= 3) {
      // Turns the point around the volume centre in the x-y plane; z stays. With a quarter turn (c
      // = 0, s = 1) a point 10 mm to the right of the centre moves to 10 mm along +y.
      const double x = p.x - centre.x, y = p.y - centre.y;
      p.x = centre.x + x * c - y * s;
      p.y = centre.y + x * s + y * c;
    }
    m_arrControlPoints.push_back(p);
  }
  // Back at the level of SPLINE_POINTS, the search goes on with the children after it.
  doc.LeaveElement();

  if (FindNext(doc, L"SPLINE_ORIENTATION")) {
    doc.IntoElement();
    if (FindFromFirst(doc, L"UP")) v3DdPlaneNormal = ParseVectorText(doc.GetNodeText(doc.GetCurrentPos()));
    if (FindFromFirst(doc, L"FORE")) m_v3DFore = ParseVectorText(doc.GetNodeText(doc.GetCurrentPos()));
    doc.LeaveElement();
  } else if (m_pAttitude) {
    // Without a saved orientation the curve is taken to lie in the attitude's present plane.
    v3DdPlaneNormal = m_pAttitude->v3dup;
    m_v3DFore = m_pAttitude->v3dfore;
  }

  CalculateVectors(crossSection, panorama);

  if (bCorrectOrientation && m_bCalculated && m_pAttitude) {
    CAttitude& attitude = *m_pAttitude;
    // The attitude is put right before the points because ToAttitude and FromAttitude further down
    // use it. The right vector is derived again from the other two so that the axes stay
    // perpendicular.
    if (attitude.v3dup.z < 0) {
      attitude.v3dup = (v3DdPlaneNormal * -1.0).Normalized();
      attitude.v3dfore = (m_v3DFore * -1.0).Normalized();
      attitude.bZFlipped = true;
      attitude.v3dright = attitude.v3dfore.Cross(attitude.v3dup).Normalized();
    }
    // Turning the normal over swaps the plane's two sides, so the points are mirrored in y within
    // the attitude frame: with a cuboid 400 voxels deep, y = 150 becomes 250.
    if (v3DdPlaneNormal.z < 0) {
      v3DdPlaneNormal = v3DdPlaneNormal * -1.0;
      m_v3DFore = m_v3DFore * -1.0;
      for (C3DVectorD& p : m_arrControlPoints) {
        // The attitude functions work in voxels, so the point is divided by the voxel size here
        // and multiplied again after the mirroring.
        C3DVectorD q = ToAttitude(p / mmPerVoxel);
        q.y = attitude.v3dcuboid.y - q.y;
        p = FromAttitude(q) * mmPerVoxel;
      }
      // The mirrored points make the sections and strips just built out of date.
      CalculateVectors(crossSection, panorama);
    }
  }

  if (FindNext(doc, L"CrossSectionStructure")) {
    m_planePseudoPanorama.ReadXML(doc.GetElementMarkup(doc.GetCurrentPos()));
    m_planePseudoPanorama.bReverseHorizontal = m_iCrossSectionOrderReversed == 1 ? TRUE : FALSE;
    // The centre was saved in millimetres. It is converted with the plane's own voxel size, before
    // any rescaling changes that size; a size of 0 would make the division fail.
    if (m_planePseudoPanorama.fMMPerVoxel != 0)
      m_planePseudoPanorama.vectCenter = m_planePseudoPanorama.vectCenter / m_planePseudoPanorama.fMMPerVoxel;
    // Rescaling rounds the sizes: a plane saved at the volume's own voxel size is kept as read.
    if (m_planePseudoPanorama.fMMPerVoxel != mmPerVoxel) m_planePseudoPanorama.RescaleToVoxelSize(mmPerVoxel);
    const double k = panorama.GetScale() / (m_pAttitude ? m_pAttitude->fVoxelRatio : 1.0);
    // Pixel sizes follow the present panorama scale, not the saved one: 401 voxels at a factor of
    // 1.5 are 601.5 and give 602.
    m_planePseudoPanorama.iWidthPx = m_planePseudoPanorama.iRequestedWidthPx = RoundHalfAway(m_planePseudoPanorama.fWidthVx * k);
    m_planePseudoPanorama.iHeightPx = m_planePseudoPanorama.iRequestedHeightPx = RoundHalfAway(m_planePseudoPanorama.fHeightVx * k);
  }
  // Replaces the position that CalculateVectors chose. A missing child puts the line at the
  // curve's start.
  m_dmmMidSagittalLinePos = FindNext(doc, L"fmmMidSagittalLinePos") ? plat::ParseDouble(valueOf()) : 0.0;
  m_bShowMidSagittalLine = FindNext(doc, L"bShowMidSagittalLine") && IsTrueText(valueOf());
  m_bCrossSectionNormalReversed = FindNext(doc, L"bCrossSectionNormalReversed") && IsTrueText(valueOf());
  m_bLockMidSagittalLine = FindNext(doc, L"bLockMidSagittalLine") && IsTrueText(valueOf());
  if (FindNext(doc, L"iCrossSectionDivide")) {
    // The number of sections is made odd and at least 1: 0 gives 1, 4 gives 5, and 7 stays.
    int divide = static_cast<int>(plat::ParseDouble(valueOf()));
    if (divide < 1) divide = 1;
    if (divide % 2 == 0) ++divide;
    m_iCrossSectionNum = divide;
  }
}

// ---------------------------------------------------------------------------------------------
// Frames

double CCurveData::VoxelSize() const {
  const double v = m_pDocument ? m_pDocument->GetVoxelSize() : 0.0;
  // The result is positive even without a document, so callers can divide by it unchecked.
  return v > 0 ? v : 0.125;
}

// Input and output are in voxels. The attitude is dereferenced without a test, so a caller must
// have checked that it isn't null.
C3DVectorD CCurveData::ToAttitude(const C3DVectorD& p) const {
  C3DVectorD q;
  ToAttitudeCoordinates(p, q, *m_pAttitude);
  return q;
}

C3DVectorD CCurveData::FromAttitude(const C3DVectorD& p) const {
  C3DVectorD q = p;
  FromAttitudeCoordinates(q, *m_pAttitude);
  return q;
}

C3DVectorD CCurveData::UnitTangent(const CCardinalSpline3D& spline, double t) {
  C3DVectorD d = spline.GetTangent(t);
  const std::size_t segments = spline.m_vecdCoef1.size() / 3;
  // A zero tangent at the curve's end is replaced by the slope of the last segment. The
  // coefficient lists hold x, y and z for each segment: with 4 segments they have 12 entries and
  // the last segment starts at index 9.
  if (d.LengthSquared() == 0 && segments > 0 && t >= spline.m_tfParamMax) {
    // The curve's end: the last segment's derivative at u = 1.
    const std::size_t k = (segments - 1) * 3;
    auto slope = [&](std::size_t i) {
      return spline.m_vecdCoef1[i] + 2.0 * spline.m_vecdCoef2[i] + 3.0 * spline.m_vecdCoef3[i];
    };
    d = C3DVectorD(slope(k), slope(k + 1), slope(k + 2));
  }
  const double length = d.Length();
  // A zero vector is returned as it is, since dividing by its length would give invalid numbers.
  return length > 0 ? d / length : d;
}

// ---------------------------------------------------------------------------------------------
// Planes

BOOL CCurveData::CalculateVectors(const CCrossSectionImageData& crossSection, const CPanoramaImageData& panorama) {
  CSmartLog_ log(m_iLogChannel, L"XXr8| CCurveData::CalculateVectors()");
  // -1 marks the width as unknown, which makes GetPanoramaWidthMM measure it afresh.
  m_dmmPanoramaWidth = -1;
  if (m_arrControlPoints.empty() || !m_pAttitude) return FALSE;
  m_strCalculationUID = CreateGuidString();
  const C3DVectorD d = m_arrControlPoints.back() - m_arrControlPoints.front();
  const C3DVectorD& up = m_pAttitude->v3dup;
  // Gives the curve a fixed direction however it was drawn. With up = (0, 0, 1) the expression is
  // -d.x, so a curve drawn from right to left (d.x = -80) gives 80 and is reversed.
  if (d.z * up.x - d.x * up.z > 0) {
    // Records the swap: -1 and 0 become 1, and 1 becomes 0. A later call finds the ends in the
    // right direction and leaves the flag alone. A curve that needs no reversal can stay at -1,
    // which the code treats as not reversed because it compares with 1.
    m_iCrossSectionOrderReversed = m_iCrossSectionOrderReversed < 0 ? 1 : (m_iCrossSectionOrderReversed + 1) % 2;
    std::reverse(m_arrControlPoints.begin(), m_arrControlPoints.end());
  }
  const double v = VoxelSize();
  std::vector<std::pair<float, float>> points;
  points.reserve(m_arrControlPoints.size());
  for (const C3DVectorD& p : m_arrControlPoints) {
    const C3DVectorD q = ToAttitude(p / v);
    // The depth is dropped because BuildCrossSections puts all points into one plane.
    points.emplace_back(static_cast<float>(q.x), static_cast<float>(q.y));
  }
  BuildCrossSections(points, crossSection);
  BuildPanorama(panorama, 0);
  // Set after BuildPanorama, so on the first calculation after a change BuildPseudoPanorama still
  // finds FALSE and returns.
  m_bCalculated = TRUE;
  // The selected indexes refer to the sections of the previous calculation.
  m_setSelectedCrossSections.clear();
  return TRUE;
}

void CCurveData::BuildCrossSections(const std::vector<std::pair<float, float>>& points,
                                    const CCrossSectionImageData& params) {
  CSmartLog_ log(m_iLogChannel, L"OEa6| CCurveData::BuildCrossSections()");
  m_arrCrossSections.clear();
  if (!m_pAttitude) return;
  CCardinalSpline3D spline;
  // The points take the depth of the attitude's v3dpoi, so the sections are centred in that plane.
  // This spline is in voxels, whereas the one in BuildPanorama is in millimetres.
  const double z = ToAttitude(m_pAttitude->v3dpoi).z;
  for (const auto& [x, y] : points) spline.m_vecv3ddControlPoints.push_back(FromAttitude(C3DVectorD(x, y, z)));
  spline.Calculate(0.1, 0.5);
  const double v = VoxelSize(), perMM = 1.0 / v;
  const double f = spline.GetLength();
  const double h = perMM * params.GetInterval();
  // An interval of zero or one that is not a number would spoil the division that follows.
  if (!(h > 0)) return;
  // A curve of 800 voxels with an interval of 2 mm at 0.125 mm per voxel has h = 16 and m = 51, so
  // the loop makes 50 sections, the last at the curve's end. None lies at the start, and a curve
  // shorter than one interval has none.
  const int m = static_cast<int>(f / h + 1);
  if (m < 1) return;
  C3DSlicePlane plane;
  plane.iBinning = m_pDocument ? m_pDocument->GetBinningHigh() : 0;
  plane.fLayerThickness = params.GetThickness();
  plane.fWidthVx = perMM * params.GetWidthMM();
  plane.fHeightVx = perMM * params.GetHeightMM();
  plane.iWidthPx = static_cast<int>(std::ceil(params.GetScale() * plane.fWidthVx));
  plane.iHeightPx = static_cast<int>(std::ceil(params.GetScale() * plane.fHeightVx));
  plane.vectVertical = m_pAttitude->v3dup.Normalized();
  plane.fMMPerVoxel = v;
  // The number of sections that span 10 mm, rounded up: 5 for an interval of 2 mm, 4 for 3 mm, 1
  // for 20 mm.
  m_iLabelInterval = static_cast<int>(std::ceil(10.0 / params.GetInterval()));
  for (int i = 1; i < m; ++i) {
    // i·h may pass the length by a rounding step: the section then lies at the end.
    const double length = std::min(f, m_iCrossSectionOrderReversed == 1 ? f - i * h : i * h);
    const double t = spline.FindParameterAtLength(std::max(0.0, length), 1000);
    plane.vectCenter = spline.GetPoint(t);
    // The curve's direction is the normal, so the section stands across the curve.
    plane.vectNormal = UnitTangent(spline, t);
    m_arrCrossSections.push_back(plane);
  }
}

void CCurveData::BuildPanorama(const CPanoramaImageData& params, int iIndex) {
  CSmartLog_ log(m_iLogChannel, L"Pvmv| CCurveData::BuildPanorama(iIndex = %d)", iIndex);
  if (iIndex < 0 || iIndex >= static_cast<int>(m_vecPanoramaPlanes.size()) || !m_pAttitude) return;
  std::vector<C3DSlicePlane>& planes = m_vecPanoramaPlanes[static_cast<std::size_t>(iIndex)];
  planes.clear();
  // There is one strip list for all indexes; it describes the panorama built last.
  m_vecPanoramaStrips.clear();
  CCardinalSpline3D spline;
  // The points are moved to the depth of the volume centre and stay in millimetres, so left and
  // right are lengths in millimetres too.
  GetSplineInVolume(spline, m_pAttitude->v3dvolumeCenter);
  spline.Calculate(0.1, 0.5);
  const double v = VoxelSize();
  const C3DVectorD up = m_pAttitude->v3dup;
  const std::size_t samples = spline.m_vecv3ddSamples.size();
  log.LogFormatLineW(L"LjHo| dmmVoxelSize = %f mm", v);
  log.LogFormatLineW(L"EcaW| iPlaneCount = %d", static_cast<int>(samples) - 1);
  double left = 0.0;
  int leftPx = 0;
  // A strip runs from one sample to the next, which is why the loop starts at 1. Fewer than two
  // samples give no strip.
  for (std::size_t j = 1; j < samples; ++j) {
    C3DSlicePlane plane;
    plane.dDistanceFromEye = 1.0;
    plane.fMMPerVoxel = v;
    const double right = spline.GetLengthAtParameter(spline.FindParameterNearPoint(spline.m_vecv3ddSamples[j], 0.0, 100));
    log.LogFormatLineW(L"e1sU| dmmLeft = %.3f, dmmRight = %.3f", left, right);
    const double tm = spline.FindParameterAtLength((left + right) / 2, 1000);
    plane.vectCenter = spline.GetPoint(tm) / v;
    plane.vectVertical = up.Normalized();
    // The tangent crossed with the up direction gives a normal that looks across the curve.
    // GetPanoramaCrossSectionPlane relies on this order when it recovers the tangent.
    plane.vectNormal = UnitTangent(spline, tm).Cross(up).Normalized();
    const int rightPx = static_cast<int>(right / v);
    // Strips cover whole voxel columns. At 0.125 mm per voxel, samples at 0.3, 0.35 and 0.6 mm end
    // in columns 2, 2 and 4: the first gives (0, 2), the second has no column and is skipped, the
    // third gives (2, 2). As each start is the previous end, the columns join without a gap.
    if (leftPx < rightPx) {
      plane.iWidthPx = rightPx - leftPx;
      plane.iHeightPx = 0;
      plane.fWidthVx = (right - left) / v;
      plane.fHeightVx = 0;
      planes.push_back(plane);
      m_vecPanoramaStrips.emplace_back(leftPx, rightPx - leftPx);
    }
    leftPx = rightPx;
    left = right;
  }
  for (const auto& [iLeft, iWidth] : m_vecPanoramaStrips)
    log.LogFormatLineW(L"tZwR| (Left, Width) = %d, %d", iLeft, iWidth);
  m_dmmPanoramaWidth = spline.GetLength();
  // A position that is already set is kept but limited to the new length, so 130 mm becomes 120 on
  // a curve of 120 mm. Otherwise a default is chosen from the side the points lie on.
  if (m_bMidSagittalLineEnabled && m_dmmMidSagittalLinePos >= 0)
    m_dmmMidSagittalLinePos = std::max(0.0, std::min(m_dmmPanoramaWidth, m_dmmMidSagittalLinePos));
  else
    ResetMidSagittalLinePos(m_dmmPanoramaWidth);
  BuildPseudoPanorama(params.GetScale(), params.GetThickness());
}

void CCurveData::BuildPseudoPanorama(double dScale, double dThickness) {
  // The plane is made once: the uid set below blocks later calls, so that recalculating doesn't
  // change its random normal.
  if (!m_bCalculated || !m_planePseudoPanorama.szUID.empty() || !m_pAttitude) return;
  C3DSlicePlane& plane = m_planePseudoPanorama;
  plane = C3DSlicePlane();
  plane.szUID = L"PseudoPanorama";
  plane.fHeightVx = m_pAttitude->v3dcuboid.z;
  // Uses the width that BuildPanorama has just stored.
  plane.fWidthVx = GetPanoramaWidthVx(0);
  plane.fMMPerVoxel = VoxelSize();
  const double k = dScale / m_pAttitude->fVoxelRatio;
  plane.iHeightPx = RoundHalfAway(k * plane.fHeightVx);
  plane.iWidthPx = RoundHalfAway(plane.fWidthVx * k);
  plane.iBinning = 0;
  plane.fLayerThickness = dThickness;
  plat::MsvcRand own(static_cast<std::uint32_t>(std::time(nullptr)));
  // A generator that was supplied is used by reference, so its sequence moves on; otherwise one
  // seeded with the time serves for this call.
  plat::MsvcRand& random = m_pRandom ? *m_pRandom : own;
  plane.vectCenter = (m_pDocument ? m_pDocument->GetVolumeSize() : C3DVectorD(0, 0, 0)) / 2.0;
  plane.bReverseHorizontal = m_iCrossSectionOrderReversed == 1 ? TRUE : FALSE;
  plane.vectVertical = m_pAttitude->v3dup;
  // A draw along the vertical, or one on which a panorama annotation lies, is drawn again.
  for (int draw = 0; draw < 100; ++draw) {
    // Separate initialisers fix the order of the draws. As function arguments they could be
    // evaluated in another order and give another normal for the same seed.
    const double r1 = random.rand(), r2 = random.rand(), r3 = random.rand();
    const C3DVectorD cross = C3DVectorD(r3, r2, r1).Cross(plane.vectVertical);
    // A draw nearly parallel to the vertical leaves a cross product too short to give a direction.
    // After 100 draws the last usable normal stands, even if an annotation lies on it.
    if (cross.Length() < 1e-9) continue;
    plane.vectNormal = cross.Normalized();
    if (!m_pDocument || !m_pDocument->IsPanoramaAnnotationOnPlane(plane)) break;
  }
  plane.b2DMode = TRUE;
}

CCardinalSpline3D& CCurveData::GetSplineInVolume(CCardinalSpline3D& record, const C3DVectorD& pivot) const {
  record = CCardinalSpline3D();
  if (!m_pAttitude) return record;
  const double v = VoxelSize();
  const double pz = ToAttitude(pivot).z;
  for (const C3DVectorD& c : m_arrControlPoints) {
    C3DVectorD q = ToAttitude(c / v);
    // Giving the points one depth in the attitude frame makes the curve flat, so its length is
    // measured within that plane. The result is in millimetres again and still has to be
    // calculated by the caller.
    q.z = pz;
    record.m_vecv3ddControlPoints.push_back(FromAttitude(q) * v);
  }
  return record;
}

double CCurveData::GetPanoramaWidthMM(int iIndex) {
  CSmartLog_ log(m_iLogChannel, L"RMBi| CCurveData::GetPanoramaWidthMM(iIndex = %d)", iIndex);
  // Measured once and then kept until CalculateVectors resets it. The index has no influence on
  // the result.
  if (m_dmmPanoramaWidth < 0) {
    CCardinalSpline3D spline;
    FillSampler(spline);
    spline.Calculate(0.1, 0.5);
    m_dmmPanoramaWidth = spline.GetLength();
  }
  log.LogFormatLineW(L"G3wU| Length = %f", m_dmmPanoramaWidth);
  return m_dmmPanoramaWidth;
}

double CCurveData::GetPanoramaWidthVx(int iIndex) {
  CSmartLog_ log(m_iLogChannel, L"kCdb| CCurveData::GetPanoramaWidthVx(iIndex = %d)", iIndex);
  const double fLength = GetPanoramaWidthMM(iIndex) / VoxelSize();
  log.LogFormatLineW(L"l3vl| fLength = %f", fLength);
  return fLength;
}

double CCurveData::GetMidSagittalLinePosMM() {
  if (!m_bShowMidSagittalLine || m_dmmMidSagittalLinePos < 0 || !m_bMidSagittalLineEnabled) return -1;
  // The stored position counts from the start of the ordered points. In reversed order it is given
  // from the other end: 45 on a curve of 120 mm gives 75.
  return m_iCrossSectionOrderReversed == 1 ? GetPanoramaWidthMM(0) - m_dmmMidSagittalLinePos : m_dmmMidSagittalLinePos;
}

BOOL CCurveData::IsMidSagittalLineShown() const {
  return m_bShowMidSagittalLine && m_dmmMidSagittalLinePos >= 0 && m_bMidSagittalLineEnabled ? TRUE : FALSE;
}

void CCurveData::ShowMidSagittalLine(BOOL bEnable) {
  // Compared as truth values, so that two different nonzero numbers count as the same state.
  if ((bEnable != FALSE) == (m_bMidSagittalLineEnabled != FALSE)) return;
  m_bMidSagittalLineEnabled = bEnable;
  if (!m_bCalculated) return;
  // The flag has to be set before this test, because GetMidSagittalLinePosMM returns -1 while the
  // line is disabled. A line without a usable position is put at the curve's start.
  if (bEnable && GetMidSagittalLinePosMM() < 0)
    m_dmmMidSagittalLinePos = 0;
  else
    NotifyViews(nullptr, LPARAM(0x81), WPARAM(0));
  const std::list<CCmdTarget*> views = m_listViews;
  for (CCmdTarget* pView : views)
    if (pView) pView->SendMessage(WMU_UPDATE, 0, 0x200006);
}

void CCurveData::PrepareCrossSectionPlane(int iSection, C3DSlicePlane& plane, const CCrossSectionImageData& params) {
  const double interval = params.GetInterval();
  // Index 0 is the section one interval along the curve, in step with BuildCrossSections, whose
  // loop starts at 1.
  double pos = (iSection + 1) * interval;
  if (m_iCrossSectionOrderReversed == 1) pos = GetPanoramaWidthMM(0) - pos;
  const double mid = GetMidSagittalLinePosMM();
  // Sections beyond the line are turned round, so the two sides face opposite ways. With the line
  // at 60 mm and an interval of 2 mm, section 29 (60 mm) stays and section 30 (62 mm) is turned.
  // If no line is shown mid is -1, so sections at 0 or more are turned. The plane must be a fresh
  // copy of the stored one: a second pass would undo the turn.
  if (pos > mid) plane.vectNormal = (plane.vectNormal * -1.0).Normalized();
  if (m_bCrossSectionNormalReversed) plane.vectNormal = plane.vectNormal * -1.0;
  const double v = VoxelSize(), perMM = 1.0 / v;
  plane.iBinning = m_pDocument ? m_pDocument->GetBinningHigh() : 0;
  plane.fLayerThickness = params.GetThickness();
  plane.fWidthVx = perMM * params.GetWidthMM();
  plane.fHeightVx = perMM * params.GetHeightMM();
  plane.iHeightPx = static_cast<int>(std::ceil(perMM * params.GetHeightMM() * params.GetScale()));
  plane.iWidthPx = static_cast<int>(std::ceil(perMM * params.GetWidthMM() * params.GetScale()));
  plane.fMMPerVoxel = v;
  plane.bHighResolution = TRUE;
}

C3DSlicePlane CCurveData::GetCrossSectionPlane(int iSection, const CCrossSectionImageData& params) {
  // An index out of range, or a curve not yet calculated, gives a default plane.
  C3DSlicePlane plane;
  if (m_bCalculated && iSection >= 0 && iSection < GetCrossSectionCount()) {
    plane = m_arrCrossSections[static_cast<std::size_t>(iSection)];
    PrepareCrossSectionPlane(iSection, plane, params);
  }
  return plane;
}

BOOL CCurveData::GetPanoramaCrossSectionPlane(double x, C3DSlicePlane& plane) {
  if (!m_bCalculated || m_iPanoramaIndex < 0 || m_iPanoramaIndex >= static_cast<int>(m_vecPanoramaPlanes.size()))
    return FALSE;
  const std::vector<C3DSlicePlane>& strips = m_vecPanoramaPlanes[static_cast<std::size_t>(m_iPanoramaIndex)];
  if (strips.empty() || !m_pAttitude) return FALSE;
  int i = -1;
  // x is a distance along the panorama in voxels. Strip widths are taken off until x is no longer
  // positive: with widths of 10 and x = 24 the loop stops at strip 2 with x = -6. A start of 0 or
  // less finds no strip, and a rest above 0 means x lies past the end; in both cases plane stays
  // untouched.
  while (x > 0 && i + 1 < static_cast<int>(strips.size())) {
    ++i;
    x -= strips[static_cast<std::size_t>(i)].fWidthVx;
  }
  if (i < 0 || x > 0) return FALSE;
  const C3DSlicePlane& strip = strips[static_cast<std::size_t>(i)];
  CCrossSectionImageData fallback;
  const CCrossSectionImageData* params = m_pDocument ? m_pDocument->GetCrossSectionImageData(uid) : nullptr;
  if (!params) params = &fallback;
  const double v = VoxelSize(), perMM = 1.0 / v;
  plane.fHeightVx = perMM * params->GetHeightMM();
  plane.fWidthVx = perMM * params->GetWidthMM();
  plane.iBinning = m_pDocument ? m_pDocument->GetBinningHigh() : 0;
  plane.fLayerThickness = params->GetThickness();
  plane.iHeightPx = static_cast<int>(std::ceil(perMM * params->GetHeightMM() * params->GetScale()));
  plane.iWidthPx = static_cast<int>(std::ceil(perMM * params->GetWidthMM() * params->GetScale()));
  // The strip's normal is the tangent crossed with up, so this product gives the curve's direction
  // back.
  plane.vectNormal = strip.vectVertical.Cross(strip.vectNormal).Normalized();
  plane.vectVertical = strip.vectVertical.Normalized();
  // What is left of x counts back from the strip's right edge. In the example -6 + 5 is -1, one
  // voxel before the strip's centre.
  plane.vectCenter = strip.vectCenter + plane.vectNormal * (x + strip.fWidthVx / 2);
  C3DVectorD c = ToAttitude(plane.vectCenter);
  // Strips lie at the depth of the volume centre; the section moves to the depth that
  // BuildCrossSections uses.
  c.z = ToAttitude(m_pAttitude->v3dpoi).z;
  plane.vectCenter = FromAttitude(c);
  plane.fMMPerVoxel = v;
  return TRUE;
}

XSecMarker CCurveData::GetMidSagittalLine(const C3DSlicePlane& viewPlane) {
  XSecMarker marker;
  C3DSlicePlane plane;
  const double pos = GetMidSagittalLinePosMM();
  if (pos < 0 || !GetPanoramaCrossSectionPlane(pos / viewPlane.fMMPerVoxel, plane)) return marker;
  // The line reaches 0.7 of a section's width to either side: 35 mm each way for a width of 50 mm.
  const double b = 0.7 * plane.fWidthVx * plane.fMMPerVoxel;
  C3DVectorD c = plane.GetCenterMM();
  C3DVectorD e = c + plane.vectVertical.Cross(plane.vectNormal).Normalized() * b;
  viewPlane.VolumeToPlaneInPlace(c);
  viewPlane.VolumeToPlaneInPlace(e);
  // Only the direction is taken from the projected points. Scaling it again keeps the line's
  // length even if the view plane is tilted against the section.
  const C3DVectorD d = (e - c).Normalized() * b;
  marker.fX0 = static_cast<float>(c.x - d.x);
  marker.fY0 = static_cast<float>(c.y - d.y);
  marker.fX1 = static_cast<float>(c.x + d.x);
  marker.fY1 = static_cast<float>(c.y + d.y);
  return marker;
}

void CCurveData::GetXSecDrawingPoints(const C3DSlicePlane& viewPlane, std::vector<XSecMarker>& markers,
                                      const CCrossSectionImageData& params) {
  CSmartLog_ log(m_iLogChannel, L"GWpI| CCardinalSpline::GetXSecDrawingPoints()");
  if (!m_bCalculated) return;
  log.LogFormatLineW(L"dktt| GetCrossSectionCount() = %d", GetCrossSectionCount());
  // Markers are added behind those already in the list, so a caller who wants a fresh list must
  // clear it first.
  markers.reserve(markers.size() + m_arrCrossSections.size());
  // Prepared on a copy, because the stored normals must stay unturned for the next call and for
  // the comparison below.
  std::vector<C3DSlicePlane> planes = m_arrCrossSections;
  for (std::size_t i = 0; i < planes.size(); ++i) PrepareCrossSectionPlane(static_cast<int>(i), planes[i], params);
  log.LogFormatLineW(L"vmUp| nCount = %d", static_cast<int>(planes.size()));
  for (std::size_t i = 0; i < planes.size(); ++i) {
    const C3DSlicePlane& plane = planes[i];
    C3DVectorD c = plane.GetCenterMM();
    const double half = plane.fMMPerVoxel * plane.fWidthVx / 2;
    C3DVectorD e = c + plane.vectVertical.Cross(plane.vectNormal).Normalized() * half;
    viewPlane.VolumeToPlaneInPlace(c);
    viewPlane.VolumeToPlaneInPlace(e);
    const C3DVectorD d = (e - c).Normalized() * half;
    XSecMarker marker;
    marker.fX0 = static_cast<float>(c.x - d.x);
    marker.fY0 = static_cast<float>(c.y - d.y);
    marker.fX1 = static_cast<float>(c.x + d.x);
    marker.fY1 = static_cast<float>(c.y + d.y);
    // A negative product means that the normal was turned. If it was turned both by the line and
    // by the general reversal, the two cancel and the marker isn't reversed.
    marker.bReversed = m_arrCrossSections[i].vectNormal.Dot(plane.vectNormal) < 0 ? TRUE : FALSE;
    markers.push_back(marker);
  }
}

void CCurveData::UpdateXSections(const C3DSlicePlane& viewPlane, BOOL bRecalculate) {
  CSmartLog_ log(m_iLogChannel, L"CCurveData::UpdateXSections(bRecalculate = %d)", bRecalculate);
  if (m_arrControlPoints.size() < 2) return;
  m_vecXSecDrawingPoints.clear();
  CCrossSectionImageData crossSection;
  CPanoramaImageData panorama;
  if (m_pDocument) {
    if (const CCrossSectionImageData* p = m_pDocument->GetCrossSectionImageData(uid)) crossSection = *p;
    if (const CPanoramaImageData* p = m_pDocument->GetPanoramaImageData(uid)) panorama = *p;
  }
  // Without recalculation the old planes are used, but width, interval and scale still come from
  // the present settings.
  if (bRecalculate) CalculateVectors(crossSection, panorama);
  const auto logMarkers = [&](const wchar_t* pszStep) {
    log.LogFormatLineW(L"%ls", pszStep);
    for (const XSecMarker& m : m_vecXSecDrawingPoints)
      log.LogFormatLineW(L"(%f, %f) => (%f, %f)", m.fX0, m.fY0, m.fX1, m.fY1);
  };
  logMarkers(L"1");
  GetXSecDrawingPoints(viewPlane, m_vecXSecDrawingPoints, crossSection);
  logMarkers(L"2");
}

double CCurveData::GetTrackWidth() const {
  // The width counts only while both limits are positive and a marker is being tracked; otherwise
  // 0 stands for no width.
  return m_dmmTrackWidthMax > 0 && m_dmmTrackWidthMin > 0 && m_iTrackMarker >= 0 && m_dmmTrackWidth > 0
             ? m_dmmTrackWidth
             : 0.0;
}

// ---------------------------------------------------------------------------------------------
// Screen operations

void CCurveData::GetControlPointsOnScreen(std::vector<POINT>& out, const C3DSlicePlane& viewPlane,
                                          const C2DVectorD& scale, const CDC* pDC) const {
  if (m_arrControlPoints.empty()) return;
  out.clear();
  for (const C3DVectorD& p : m_arrControlPoints) {
    const C3DVectorD q = viewPlane.VolumeToPlane(p);
    out.push_back(PlaneToDevice(scale, q.x, q.y, pDC));
  }
}

std::vector<QPointF> CCurveData::BuildScreenPolyline(const std::vector<POINT>& points) const {
  CCardinalSpline3D spline;
  // The spline runs through the screen points and not through the calculated planes, so it also
  // works before CalculateVectors.
  for (const POINT& p : points) spline.m_vecv3ddControlPoints.emplace_back(p.x, p.y, 0.0);
  spline.CalculateSamples(static_cast<float>(m_fAccuracy), 0.5);
  std::vector<QPointF> polyline;
  polyline.reserve(spline.m_vecv3ddSamples.size());
  for (const C3DVectorD& s : spline.m_vecv3ddSamples)
    polyline.emplace_back(static_cast<float>(s.x), static_cast<float>(s.y));
  return polyline;
}

void CCurveData::BuildHitRegion(const std::vector<POINT>& points, const CDC* pDC, QRegion& region, int iPenWidth) const {
  if (m_arrControlPoints.empty()) return;
  const std::vector<QPointF> polyline = BuildScreenPolyline(points);
  region = QRegion();
  if (polyline.empty()) return;
  QPainterPathStroker stroker;
  stroker.setWidth(iPenWidth);
  stroker.setCapStyle(Qt::RoundCap);
  stroker.setJoinStyle(Qt::RoundJoin);
  // The segments are stroked one by one and united. A single outline of a curve that crosses
  // itself could leave holes, because a region made from a polygon is filled by the odd-even rule.
  for (std::size_t i = 0; i + 1 < polyline.size(); ++i) {
    POINT ends[2] = {{static_cast<LONG>(polyline[i].x()), static_cast<LONG>(polyline[i].y())},
                     {static_cast<LONG>(polyline[i + 1].x()), static_cast<LONG>(polyline[i + 1].y())}};
    if (pDC) pDC->DPtoLP(ends, 2);
    QPainterPath path(QPointF(ends[0].x, ends[0].y));
    path.lineTo(ends[1].x, ends[1].y);
    const QPolygonF outline = stroker.createStroke(path).toFillPolygon();
    // Two samples on the same pixel can give a segment without an outline, which is skipped.
    if (!outline.isEmpty()) region |= QRegion(outline.toPolygon());
  }
}

// ---- display-setting commands ----

namespace {

constexpr LPARAM kSelectionColourHint = 0x2202007;  // COLOR, SPLINE, SELECTION, AXIAL, PANORAMA, XSECTION
constexpr LPARAM kCurrentColourHint = 0x2201007;    // COLOR, SPLINE, CURRENT_XSEC, AXIAL, PANORAMA, XSECTION
constexpr LPARAM kCurveOpacityHint = 0x200004;      // SPLINE, AXIAL
constexpr LPARAM kStripOpacityHint = 0x8002;        // UPDATE_CONTROLS, PANORAMA
// First ids of two menus with eleven items each, in steps of 10 %: 724 means 40 % for the curve.
// The ranges 700 to 710 and 720 to 730 must not overlap.
constexpr UINT kStripOpacity0 = 700, kCurveOpacity0 = 720;

LPARAM StoreColour(COLORREF& field, COLORREF colour, LPARAM hint) {
  // 0 tells the caller that nothing changed and no view needs redrawing.
  if (colour == field) return 0;
  field = colour;
  return hint;
}

LPARAM PickedColour(const NMCOLORSELECT* pNotify, LRESULT* pResult, COLORREF& field, LPARAM hint) {
  // Set even if there is no control to read from, so the notification counts as handled.
  if (pResult) *pResult = 1;
  if (!pNotify || !pNotify->pControl) return 0;
  return StoreColour(field, pNotify->pControl->GetColor(), hint);
}

LPARAM DialogColour(COLORREF& field, LPARAM hint) {
  IColorDialogService* pService = GetColorDialogService();
  COLORREF chosen = field;
  // Without a dialog service, or if the dialog is cancelled, the field stays as it is.
  if (!pService || !pService->DoModal(field, field, 0, chosen)) return 0;
  return StoreColour(field, chosen, hint);
}

void ShowColour(CCmdUI* pCmdUI, COLORREF colour) {
  if (!pCmdUI) return;
  if (auto* pBar = dynamic_cast<CColorBarCmdUI*>(pCmdUI))
    if (CColorControl* pControl = pBar->GetControl()) pControl->SetColor(colour);
  pCmdUI->Enable(TRUE);
}

bool IsOpacityItem(UINT nID, UINT first) { return nID >= first && nID <= first + 10; }

}  // namespace

LPARAM CCurveData::OnSelectionColorSelected(const NMCOLORSELECT* pNotify, LRESULT* pResult) {
  return PickedColour(pNotify, pResult, m_crCrossSectionSelection, kSelectionColourHint);
}

LPARAM CCurveData::OnCurrentCrossSectionColorSelected(const NMCOLORSELECT* pNotify, LRESULT* pResult) {
  return PickedColour(pNotify, pResult, m_crCurrentCrossSection, kCurrentColourHint);
}

LPARAM CCurveData::ChooseSelectionColor() { return DialogColour(m_crCrossSectionSelection, kSelectionColourHint); }

LPARAM CCurveData::ChooseCurrentCrossSectionColor() {
  return DialogColour(m_crCurrentCrossSection, kCurrentColourHint);
}

LPARAM CCurveData::OnOpacity(UINT nID) {
  if (IsOpacityItem(nID, kCurveOpacity0)) {
    // Command 725 means 50 % and stores 128. The range check before it keeps the unsigned
    // subtraction from wrapping round.
    m_iOpacity = PercentToAlpha(10.0 * (nID - kCurveOpacity0));
    return kCurveOpacityHint;
  }
  if (IsOpacityItem(nID, kStripOpacity0)) {
    m_iPanoramaSelectionOpacity = PercentToAlpha(10.0 * (nID - kStripOpacity0));
    return kStripOpacityHint;
  }
  return 0;
}

void CCurveData::UpdateSelectionColor(CCmdUI* pCmdUI) const { ShowColour(pCmdUI, m_crCrossSectionSelection); }

void CCurveData::UpdateCurrentCrossSectionColor(CCmdUI* pCmdUI) const { ShowColour(pCmdUI, m_crCurrentCrossSection); }

void CCurveData::UpdateOpacity(CCmdUI* pCmdUI) const {
  if (!pCmdUI) return;
  const UINT nID = pCmdUI->m_nID;
  const bool bCurve = IsOpacityItem(nID, kCurveOpacity0);
  if (!bCurve && !IsOpacityItem(nID, kStripOpacity0)) return;
  const int alpha = bCurve ? m_iOpacity : m_iPanoramaSelectionOpacity;
  const int tenths = static_cast<int>(nID - (bCurve ? kCurveOpacity0 : kStripOpacity0));
  // The stored alpha is turned back into a rounded percentage: 128 gives 50.2, so 50, and checks
  // the item for 50 %. An alpha that no item produces, such as 100, gives 39 and leaves all of
  // them unchecked.
  pCmdUI->SetCheck(10 * tenths == static_cast<int>(std::lround(alpha * 100.0 / 255.0)) ? 1 : 0);
  pCmdUI->Enable(TRUE);
}
