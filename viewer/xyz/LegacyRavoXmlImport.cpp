/*
 * Reads a RAVO_STATUS element into plain records and members, converts these into the viewer's own
 * objects, and writes the objects out as DV_STATUS text. ConvertFile runs the whole path:
 * RavoXmlToVoxaXml parses and then calls the Convert steps, and ConvertStateToVoxaXML writes the
 * result. The attitude has to be converted first, because the annotations take its cuboid. Reading
 * depends on the document's current position, so the helpers and loops set it back with care.
 * Records are appended and not replaced, so a second state read into the same object adds to the
 * first.
 */
#include "viewer/xyz/LegacyRavoXmlImport.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "foundation/LogSetup.h"
#include "foundation/Registry/RegistryEx.h"
#include "foundation/SmartLog.h"
#include "foundation/Xml/XmlDocument.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "viewer/document/SellanDocFiles.h"
#include "viewer/model/AnnotationElement.h"
#include "viewer/model/GuidText.h"
#include "viewer/model/Line2D.h"
#include "viewer/windows/BaseView.h"

namespace {

// Compared with a squared length, so it admits vectors up to a length of just under 10000.
constexpr double kFar = 99999999.0;
// Fallback for a missing vector; its squared length is about 3e16, far above kFar, so ReadAttitude
// refuses it.
constexpr const wchar_t* kFarVector = L"-99999999,-99999999,-99999999";

// The "value" attribute of the next element of the name at the current level; the position stays
// where it was when there is none.
bool NextValue(CXmlDocument& doc, const wchar_t* name, std::wstring& value, const wchar_t* attribute = L"value") {
  // A failed search must not lose the place, or the values after a missing optional one could not
  // be found. A successful search stays on the element found, so the next one starts behind it and
  // values are asked for in their order in the text.
  const int parent = doc.GetParentPos(), current = doc.GetCurrentPos();
  if (!doc.FindElement(name)) {
    doc.SetPosition(parent, current, 0);
    return false;
  }
  value = doc.GetAttribute(doc.GetCurrentPos(), attribute);
  return true;
}

// The fallback stands in for a missing element; one that is there without the attribute gives what
// GetAttribute returns.
std::wstring ValueOr(CXmlDocument& doc, const wchar_t* name, const wchar_t* fallback) {
  std::wstring value;
  return NextValue(doc, name, value) ? value : std::wstring(fallback);
}

double Number(const std::wstring& text) { return plat::ParseDouble(text); }
C3DVectorD Vector(const std::wstring& text) { return ParseVector3D(",", plat::ToUtf8(text)); }

// Enters the top-level child of the state (searched from its first child); false without it.
bool EnterTop(CXmlDocument& doc, int statePos, const wchar_t* name) {
  // Starting again from the first child lets the sections of a state stand in any order. On
  // success the position is inside the section, ready for its children; a caller that wants the
  // section's own attribute has to step out again.
  doc.SetPosition(statePos, 0, 0);
  if (!doc.FindElement(name)) return false;
  doc.IntoElement();
  return true;
}

// A zero vector comes back unchanged, which avoids a division by zero.
C3DVectorD Normalised(const C3DVectorD& v) {
  const double length = v.Length();
  return length > 0 ? v / length : v;
}

// Component by component, used to scale voxel coordinates by a voxel size that may differ per
// axis.
C3DVectorD Product(const C3DVectorD& a, const C3DVectorD& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

// Supplies the voxel size to the cut plane collection where there is no document; the
// notifications do nothing because the import has no views or modified flag to keep up.
class CVoxelSizeOwner : public ICutPlaneOwner {
 public:
  explicit CVoxelSizeOwner(double dSize) : m_dSize(dSize) {}
  double GetCutPlaneVoxelSize() const override { return m_dSize; }
  void SetModifiedFlag(BOOL) override {}
  void UpdateAllViews(void*, LPARAM, void*) override {}
  void ResetCutMode() override {}

 private:
  double m_dSize;
};

const wchar_t* TrueFalse(bool b) { return b ? L"TRUE" : L"FALSE"; }
// Six significant digits: 0.123456789 is written as 0.123457.
std::wstring G(double value) { return plat::FormatText(L"%g", value); }

}  // namespace

CLegacyRavoXmlImport::CLegacyRavoXmlImport(const C3DVectorD& v3dDimensions, const C3DVectorD& v3dCenter,
                                           double dVoxelSize, const CRavoImageData& settings, double dAngleDegrees)
    : m_v3dCenter(v3dCenter),
      m_v3dDimensions(v3dDimensions),
      m_v3dCenterMM(v3dCenter * dVoxelSize),
      m_dVoxelSize(dVoxelSize),
      m_dAngle(dAngleDegrees * std::numbers::pi / 180.0),
      m_settings(settings),
      m_pCutPlaneOwner(std::make_unique<CVoxelSizeOwner>(dVoxelSize)) {
  m_cutPlanes.SetOwner(m_pCutPlaneOwner.get());
  // Starting values for a state without an ATTITUDE section; ReadAttitude replaces them. The field
  // of view is not set here and then stays at its initial 15 degrees.
  m_dCastingStep = settings.dCastingStep;
  m_dCastingTermination = settings.dCastingTerminationValue;
}

CLegacyRavoXmlImport::~CLegacyRavoXmlImport() = default;

// For directions, which have no place in space: the volume centre plays no part and the z
// component is kept.
C3DVectorD CLegacyRavoXmlImport::RotateDirection(const C3DVectorD& v) const {
  C3DVectorD turned = v;
  turned.RotateAbout(m_dAngle, C3DVectorD(0, 0, 1));
  return turned;
}

// Shifts the centre to the origin, turns, and shifts back, so the centre maps to itself. The point
// has to be in millimetres; voxel coordinates are scaled before the call.
C3DVectorD CLegacyRavoXmlImport::RotatePoint(const C3DVectorD& p) const {
  return m_v3dCenterMM + RotateDirection(p - m_v3dCenterMM);
}

std::wstring CLegacyRavoXmlImport::ConvertFile(const std::wstring& strFolder, const std::wstring& strStatusID) {
  const std::wstring state = ReadRenderingStatusEntry(strFolder, strStatusID);
  if (state.empty() || !RavoXmlToVoxaXml(state)) return {};
  return ConvertStateToVoxaXML();
}

// Expects the position inside the ATTITUDE element. The flag is set first and withdrawn if the
// vectors fail the test; ConvertAttitude goes by it.
void CLegacyRavoXmlImport::ReadAttitude(CXmlDocument& doc) {
  m_bAttitudeRead = true;
  const C3DVectorD poi = Vector(ValueOr(doc, L"POI", kFarVector));
  const C3DVectorD eye = Vector(ValueOr(doc, L"EYE", kFarVector));
  const C3DVectorD up = Vector(ValueOr(doc, L"UP", kFarVector));
  // Kept even when the vectors below are refused, unlike the voxel size.
  m_dZoom = Number(ValueOr(doc, L"ZOOM", L"0"));
  const C3DVectorD voxel = Vector(ValueOr(doc, L"VOXEL", L"0.250,0.250,0.250"));
  const double upLength = up.Length();
  if (eye.Dot(eye) < kFar && poi.Dot(poi) < kFar && upLength > 0.99 && upLength < 1.01)
    m_poi = poi, m_eye = eye, m_up = up, m_voxel = voxel;
  else
    m_bAttitudeRead = false;  // taken as a whole or not at all
  // The casting values and the field of view come from the user's registry, not from the state,
  // with the rendering settings as fallback. They are read whether or not the vectors passed the
  // test above.
  const CRegistryEx ravo(HKEY_CURRENT_USER, L"Software\\Halvex\\Ravo");
  m_dFOVAngle = ravo.GetDouble(L"dFovAngle", m_settings.dFOVAngleDegrees);
  m_dCastingStep = ravo.GetDouble(L"dCastingStep", m_settings.dCastingStep);
  m_dCastingTermination = ravo.GetDouble(L"dCastingTerminationValue", m_settings.dCastingTerminationValue);
}

BOOL CLegacyRavoXmlImport::RavoXmlToVoxaXml(const std::wstring& strState) {
  CSmartLog_ log(CSmartLog_::GetLogChannelId(kOrvellaLogChannel), L"CLegacyRavoXmlImport::RavoXmlToVoxaXml(lpszState)");
  CXmlDocument doc;
  // Text without a RAVO_STATUS element is refused like text that is not XML, before any record is
  // stored.
  if (!doc.SetText(strState) || !doc.IsValidDocument() || !doc.FindElement(L"//RAVO_STATUS")) {
    m_iVersion = -1;
    return FALSE;
  }
  const int state = doc.GetCurrentPos();
  const std::wstring name = doc.GetAttribute(state, L"name");
  m_iVersion = ParseElementInt(doc.GetAttribute(state, L"version"));
  if (m_iVersion <= 0) {
    m_iVersion = -1;
    return FALSE;
  }
  // From version 2 on, comment and date have elements of their own; version 1 packs both into the
  // name attribute.
  if (m_iVersion >= 2) {
    if (EnterTop(doc, state, L"COMMENT")) {
      // EnterTop went inside the element, but the value is an attribute of the element itself, so
      // step back out to it.
      doc.LeaveElement();
      m_strComment = doc.GetAttribute(doc.GetCurrentPos(), L"value");
    }
    if (EnterTop(doc, state, L"DATETIME")) {
      doc.LeaveElement();
      m_strDateText = doc.GetAttribute(doc.GetCurrentPos(), L"value");
    }
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (ParseStatusDateTime(m_strDateText, y, mo, d, h, mi, s)) {
      m_dtState = COleDateTime(y, mo, d, h, mi, s);
      // The parts are compared with what was read, so a date that comes back as a different one,
      // such as 31 February turned into a day in March, counts as invalid. ConvertAnnotations then
      // leaves the lines' own dates alone.
      if (m_dtState.GetStatus() == COleDateTime::valid &&
          (m_dtState.GetYear() != y || m_dtState.GetMonth() != mo || m_dtState.GetDay() != d ||
           m_dtState.GetHour() != h || m_dtState.GetMinute() != mi || m_dtState.GetSecond() != s))
        m_dtState.SetStatus(COleDateTime::invalid);
    }
    const QDateTime date(QDate(m_dtState.GetYear(), m_dtState.GetMonth(), m_dtState.GetDay()),
                         QTime(m_dtState.GetHour(), m_dtState.GetMinute(), m_dtState.GetSecond()));
    m_strStateName = CBaseView::FormatStateName(m_strComment, date);
  } else {
    // Split at the last underscore, so the comment may contain some itself: "a_b_x" gives the
    // comment "a_b". Without an underscore the comment is empty, while the state name is the full
    // name either way.
    const std::size_t underscore = name.rfind(L'_');
    m_strComment = underscore == std::wstring::npos ? std::wstring() : name.substr(0, underscore);
    m_dtState = GetStatusNameDate(name);
    m_strStateName = name;
  }

  if (EnterTop(doc, state, L"VOI_SERIES")) {
    while (doc.FindElement(L"VOI")) {
      // Both positions are kept so that the end of the loop can return to this VOI among its
      // siblings; otherwise the next search would go on among its children.
      const int voi = doc.GetCurrentPos(), series = doc.GetParentPos();
      doc.IntoElement();
      VoiRecord r;
      r.iPriority = ParseElementInt(ValueOr(doc, L"iPriority", L"0"));
      r.strVoiName = ValueOr(doc, L"strVoiName", L"");
      r.iCtRangeMin = ParseElementInt(ValueOr(doc, L"iCtRangeMin", L"0"));
      r.iCtRangeMax = ParseElementInt(ValueOr(doc, L"iCtRangeMax", L"7999"));
      r.iWindowLevel = ParseElementInt(ValueOr(doc, L"iWindowLevel", L"0"));
      r.iWindowWidth = ParseElementInt(ValueOr(doc, L"iWindowWidth", L"0"));
      r.fWindowSharpness = static_cast<float>(Number(ValueOr(doc, L"fWindowSharpness", L"0")));
      r.fOpacity = static_cast<float>(Number(ValueOr(doc, L"fOpacity", L"0")));
      r.strOpacityCurveType = ValueOr(doc, L"strOpacityCurveType", L"RIGHT_UP_FAULT");
      r.iShow = ParseElementInt(ValueOr(doc, L"iShow", L"1"));
      doc.SetPosition(voi, 0, 0);  // the colour is looked up from the first child again
      r.vec3dfColor = Vector(ValueOr(doc, L"vec3dfColor", L"0,0,0"));
      m_voiRecords.push_back(r);
      doc.SetPosition(series, voi, 0);
    }
  }
  if (EnterTop(doc, state, L"ANNOTATIONS")) {
    while (doc.FindElement(L"ANNOTATION")) {
      const int annotation = doc.GetCurrentPos();
      const int series = doc.GetParentPos();
      doc.IntoElement();
      // Other kinds of annotation are passed over, but the position is still set back below so
      // that the loop moves on.
      if (ValueOr(doc, L"Type", L"") == L"Length") {
        AnnotationRecord r;
        r.strAnnotationId = ValueOr(doc, L"AnnotationId", L"");
        r.strComment = ValueOr(doc, L"Comment", L"");
        const std::wstring points = ValueOr(doc, L"Points", L"");
        std::size_t start = 0;
        // Cuts the list at the bars and drops empty pieces: "1,2,3|4,5,6|" gives two points, since
        // the last piece is empty. An empty list gives none, and ConvertAnnotations then skips the
        // record.
        while (start <= points.size()) {
          const std::size_t bar = points.find(L'|', start);
          const std::wstring item = points.substr(start, bar == std::wstring::npos ? std::wstring::npos : bar - start);
          if (!item.empty()) r.points.push_back(Vector(item));
          if (bar == std::wstring::npos) break;
          start = bar + 1;
        }
        if (doc.FindElement(L"OriginalAttitude")) {
          const int pos = doc.GetCurrentPos();
          r.up = Vector(doc.GetAttribute(pos, L"up"));
          r.poi = Vector(doc.GetAttribute(pos, L"poi"));
          r.eye = Vector(doc.GetAttribute(pos, L"eye"));
        }
        m_annotationRecords.push_back(r);
      }
      doc.SetPosition(series, annotation, 0);
    }
  }
  if (EnterTop(doc, state, L"ATTITUDE")) ReadAttitude(doc);
  if (EnterTop(doc, state, L"CUT")) {
    // Looked up before the planes, because the loop below moves the position on past them.
    m_iGrayOnCutPlane = ParseElementInt(ValueOr(doc, L"iGrayOnCutPlane", L"1"));
    while (doc.FindElement(L"PLANE")) {
      const int plane = doc.GetCurrentPos(), parent = doc.GetParentPos();
      CutPlaneRecord r;
      r.iPlaneId = ParseElementInt(doc.GetAttribute(plane, L"iPlaneId"));
      r.iDynamic = ParseElementInt(doc.GetAttribute(plane, L"iDynamic"));
      doc.IntoElement();
      r.vec3dfCutPos = Vector(ValueOr(doc, L"vec3dfCutPos", L"0,0,0"));
      r.vec3dfNorm = Vector(ValueOr(doc, L"vec3dfNorm", L"0,0,0"));
      m_cutPlaneRecords.push_back(r);
      doc.SetPosition(parent, plane, 0);
    }
  }
  // The fallbacks here apply to a LIGHT section that lacks a value. Without the section the
  // members keep their initial values, so the blending weight is 0 and not 0.8, and the
  // attenuation is off and not on.
  if (EnterTop(doc, state, L"LIGHT")) {
    m_dBlendingWeight = Number(ValueOr(doc, L"BLENDINGWEIGHT", L"0.8"));
    m_iAttenuator = ParseElementInt(ValueOr(doc, L"ATTENUATOR", L"1"));
    m_dAttenuationRate = Number(ValueOr(doc, L"ATTENUATIONRATE", L"0.1"));
    m_iSpecularReflection = ParseElementInt(ValueOr(doc, L"SPECULARREFLECTION", L"1"));
    std::wstring ignored;
    NextValue(doc, L"iRandom", ignored);
  }
  if (EnterTop(doc, state, L"GSLUT")) {
    m_iWindowWidth = ParseElementInt(ValueOr(doc, L"WINDOWWIDTH", L"3500"));
    m_iWindowCenter = ParseElementInt(ValueOr(doc, L"WINDOWCENTER", L"7000"));
  }
  // The attitude comes first: ConvertAnnotations copies its cuboid into the state of each line.
  ConvertAttitude();
  ConvertAnnotations();
  ConvertVOIs();
  ConvertCutPlanes();
  ConvertDensity();
  return TRUE;
}

void CLegacyRavoXmlImport::ConvertAttitude() {
  // The cuboid is a cube with the larger of the x and z extents as its side: 512 x 512 x 400
  // voxels of 0.25 mm give 128 mm.
  const double L = std::max(m_v3dDimensions.x, m_v3dDimensions.z);
  m_attitude.SetDefault();
  if (m_bAttitudeRead) {
    // POI and EYE are in voxels, so (100, 120, 80) at 0.25 mm becomes (25, 30, 20). Both are
    // scaled before the subtraction; with unequal voxel sides the viewing direction would
    // otherwise be skewed.
    const C3DVectorD poi = Product(m_voxel, m_poi);
    m_attitude.v3dpoi = RotatePoint(poi);
    m_attitude.v3dfore = Normalised(RotateDirection(Normalised(poi - Product(m_voxel, m_eye))));
    m_attitude.v3dup = Normalised(RotateDirection(Normalised(m_up)));
  } else {
    // No usable attitude: the default orientation looking at the volume centre.
    m_attitude.v3dpoi = m_v3dCenterMM;
  }
  m_attitude.UpdateRight();
  m_attitude.v3dcuboid = C3DVectorD(L, L, L) * m_dVoxelSize;
  m_attitude.bZFlipped = m_attitude.bXFlipped = false;
  m_attitude.uid.clear();
}

// Builds a line for each record, placed in one of the three planes through the record's point of
// interest. Records with fewer than two points, or whose first point lies in none of the planes,
// are left out.
void CLegacyRavoXmlImport::ConvertAnnotations() {
  for (const AnnotationRecord& r : m_annotationRecords) {
    if (r.points.size() < 2) continue;
    std::vector<C3DVectorD> points;
    for (const C3DVectorD& p : r.points) points.push_back(RotatePoint(p));
    const C3DVectorD u0 = Normalised(r.up), f0 = Normalised(r.poi - r.eye), r0 = Normalised(f0.Cross(u0));
    // Taken as millimetres as it stands, unlike the POI of the ATTITUDE section, which is
    // multiplied by the voxel size.
    const C3DVectorD poi = RotatePoint(r.poi);
    const C3DVectorD u = RotateDirection(u0), f = RotateDirection(f0), right = RotateDirection(r0);
    const C3DVectorD* pNormal = nullptr;
    // The first of up, fore and right whose plane through poi holds the first point, to within
    // 0.001 mm. With up (0, 0, 1), poi (10, 10, 10) and the point (14, 3, 10) the difference is
    // (4, -7, 0), its product with up is 0, and up is the normal. Later points are not tested.
    for (const C3DVectorD* n : {&u, &f, &right})
      if (!pNormal && std::fabs(n->Dot(points.front() - poi)) < 0.001) pNormal = n;
    if (!pNormal) continue;
    CAttitude attitude;
    attitude.SetDefault();
    attitude.v3dfore = f, attitude.v3dpoi = poi, attitude.v3dup = u;
    attitude.v3dcuboid = m_attitude.v3dcuboid;
    attitude.v3dright = Normalised(f.Cross(u));
    // The line carries the attitude it was measured in as a small state document of its own, with
    // a new uid.
    CXmlDocument state;
    state.AddElement(L"DV_STATUS");
    state.SetAttribute(state.GetCurrentPos(), L"name", L"InternalState");
    state.SetAttribute(state.GetCurrentPos(), L"version", L"9");
    state.SetAttribute(state.GetCurrentPos(), L"uid", CreateGuidString().c_str());
    state.IntoElement();
    state.AddSubDocument(attitude.GetXML(true).c_str());
    state.LeaveElement();
    auto* pLine = new CLine2D(C3DVectorD(0, 0, 0), C3DVectorD(0, 0, 0), state.GetText(), L"");
    pLine->uid = r.strAnnotationId;
    pLine->szComments = r.strComment;
    for (const C3DVectorD& p : points) pLine->AddPoint(p);
    pLine->SetPlaneNormal(pNormal->x, pNormal->y, pNormal->z);
    pLine->SetPlanePoint(poi.x, poi.y, poi.z);
    // Comes after the points and the plane have been set, as it closes the shape.
    pLine->CompleteShape();
    if (m_dtState.GetStatus() == COleDateTime::valid) pLine->dtDate = m_dtState;
    // The collection owns the line once it has accepted it; a refused line is still ours to
    // delete.
    if (!m_annotations.AddObject(pLine, TRUE, FALSE)) delete pLine;
  }
}

void CLegacyRavoXmlImport::ConvertVOIs() {
  m_vois.Clear();
  std::vector<VoiRecord> records = m_voiRecords;
  // Stable, so VOIs of equal priority keep their order in the file. A copy is sorted and the
  // records stay as read.
  std::stable_sort(records.begin(), records.end(),
                   [](const VoiRecord& a, const VoiRecord& b) { return a.iPriority < b.iPriority; });
  for (const VoiRecord& r : records) {
    CVOI2 voi;
    voi.strName = r.strVoiName;
    voi.iWindowLevel = r.iWindowLevel;
    voi.iWindowWidth = r.iWindowWidth;
    voi.fWindowSharpness = std::clamp(r.fWindowSharpness, 0.0f, 1.0f);
    voi.iCtValueMin = 0, voi.iCtValueMax = 7999;
    const std::pair<const wchar_t*, int> types[] = {
        {L"RightUp", 0}, {L"LeftUp", 1}, {L"Trapezoid", 2}, {L"LEFT_UP_FAULT", 4}};
    // Type 3 covers any text not in the table, including the reader's fallback RIGHT_UP_FAULT. The
    // comparison is case-sensitive.
    voi.iOpacityCurveType = 3;
    for (const auto& [text, type] : types)
      if (r.strOpacityCurveType == text) voi.iOpacityCurveType = type;
    voi.fOpacity = std::clamp(r.fOpacity, 0.0f, 1.0f);
    const double channels[3] = {r.vec3dfColor.x, r.vec3dfColor.y, r.vec3dfColor.z};
    for (int c = 0; c < 3; ++c) {
      // The lowest 8 bits of the truncated value (0 for a value no integer holds).
      const double scaled = channels[c] * 255;
      // The bound lies below 2^63, beyond which the conversion to long long is undefined. 0.5
      // gives 127.5 and so 127; 1.01 gives 257, whose low 8 bits are 1, so values above 1 wrap and
      // are not clamped.
      const long long whole = std::isfinite(scaled) && std::fabs(scaled) < 9.0e18 ? static_cast<long long>(scaled) : 0;
      const auto byte = static_cast<unsigned char>(whole & 0xFF);
      // Each channel fills two neighbouring bytes, so the order is red, red, green, green, blue,
      // blue.
      voi.aucColor[2 * c] = voi.aucColor[2 * c + 1] = byte;
    }
    voi.bIsEnabled = r.iShow != 0;
    m_vois.Add(voi);
  }
}

void CLegacyRavoXmlImport::ConvertCutPlanes() {
  m_cutPlanes.RemoveAll();
  std::vector<CutPlaneRecord> records = m_cutPlaneRecords;
  std::stable_sort(records.begin(), records.end(),
                   [](const CutPlaneRecord& a, const CutPlaneRecord& b) { return a.iPlaneId < b.iPlaneId; });
  const C3DVectorD& v = m_voxel;
  for (std::size_t i = 0; i < records.size(); ++i) {
    const C3DVectorD& p = records[i].vec3dfCutPos;
    const C3DVectorD& n = records[i].vec3dfNorm;
    // The older axes are cycled: its y, z, x become x, y, z. With voxels of 0.25 mm on both sides
    // and no rotation, (10, 20, 30) becomes (5, 7.5, 2.5) mm and then (20, 30, 10) voxels. The
    // turn needs millimetres, hence the division after it.
    const C3DVectorD position = RotatePoint(C3DVectorD(p.y * v.x, p.z * v.y, p.x * v.z)) / m_dVoxelSize;
    const C3DVectorD normal = Normalised(RotateDirection(C3DVectorD(n.y, n.z, n.x)));
    m_cutPlanes.AddTail({position, normal});
    // Just the plane that is last after sorting, the one with the highest id, can switch the cut
    // mode.
    if (i + 1 == records.size() && records[i].iDynamic == 4) m_iCutMode = 2;
  }
}

void CLegacyRavoXmlImport::ConvertDensity() {
  // Version 1 states keep the conversion the member was constructed with.
  if (m_iVersion < 2) return;
  CDensityConversion conversion(0, 255, 0, 7999);
  conversion.SetMaxDataLevel(7999);
  conversion.SetMinDataLevel(0);
  conversion.SetPivot(conversion.iDataLevel, 127);
  const float slope = 255.0f / static_cast<float>(m_iWindowWidth);
  conversion.fSlope = slope;
  // Grey 127 lies half a level below the middle of 0 .. 255, so the pivot moves down by the data
  // width of half a level. For a window of 3500 at 7000 the slope is 0.0729, the offset 6 and the
  // pivot 6994.
  const double offset = std::trunc(0.5 / static_cast<double>(slope));
  const double pivot = static_cast<double>(m_iWindowCenter) - (std::isfinite(offset) ? offset : 0.0);
  // Clamped first, because converting a double outside the range of int is undefined.
  conversion.SetPivot(static_cast<int>(std::clamp(pivot, -2147483648.0, 2147483647.0)), 127);
  m_densityConversion.Assign(conversion);
}

std::wstring CLegacyRavoXmlImport::ConvertStateToVoxaXML() {
  CSmartLog_ log(CSmartLog_::GetLogChannelId(kOrvellaLogChannel), L"CLegacyRavoXmlImport::ConvertStateToVoxaXML()");
  CXmlDocument doc;
  doc.AddElement(L"DV_STATUS");
  doc.SetAttribute(doc.GetCurrentPos(), L"name", m_strStateName.c_str());
  doc.SetAttribute(doc.GetCurrentPos(), L"version", L"9");
  doc.SetAttribute(doc.GetCurrentPos(), L"uid", CreateGuidString().c_str());
  doc.IntoElement();
  doc.AddElement(L"CARDINAL_SPLINE");
  // Written twice: directly under DV_STATUS and again inside RAVO.
  const std::wstring attitude = m_attitude.GetXML(true);
  doc.AddSubDocument(attitude.c_str());
  if (m_annotations.GetCount() > 0) doc.AddSubDocument(m_annotations.GetSeriesXML().c_str());
  {
    CXmlDocument vois;
    // The VOI text is in code page 932 (Japanese) and has to be widened before parsing. Just the
    // markup of its root element is inserted, so a declaration in front of it does not end up
    // inside the document; text that does not parse is left out.
    const std::wstring text = plat::CodePageToWide(m_vois.ToXmlText(), 932);
    if (vois.SetText(text) && vois.FindElement(nullptr)) doc.AddSubDocument(vois.GetElementMarkup(vois.GetCurrentPos()).c_str());
  }
  doc.AddElement(L"RAVO");
  doc.IntoElement();
  doc.AddElement(L"iZoom", G(m_dZoom).c_str());
  doc.AddElement(L"dCastingStep", G(m_dCastingStep).c_str());
  doc.AddElement(L"dCastingTermination", G(m_dCastingTermination).c_str());
  doc.AddElement(L"dFOVAngleDegrees", G(m_dFOVAngle).c_str());
  doc.AddElement(L"bSpecularReflection", TrueFalse(m_iSpecularReflection != 0));
  doc.AddElement(L"bGrayOnCuttingPlane", TrueFalse(m_iGrayOnCutPlane != 0));
  doc.AddElement(L"bLightAttenuation", TrueFalse(m_iAttenuator != 0));
  doc.AddElement(L"dLightAttenuation", G(m_dAttenuationRate).c_str());
  doc.AddElement(L"dBlendingWeight", G(m_dBlendingWeight).c_str());
  doc.AddElementInt(L"eCutMode", m_iCutMode);
  doc.AddSubDocument(attitude.c_str());
  const std::wstring planes = m_cutPlanes.WriteXML();
  if (!planes.empty()) doc.AddSubDocument(planes.c_str());
  // Closes RAVO, so that FILTER becomes its sibling; each IntoElement here needs its LeaveElement
  // for the nesting to hold.
  doc.LeaveElement();
  doc.AddElement(L"FILTER");
  doc.IntoElement();
  doc.AddSubDocument(m_densityConversion.WriteXML().c_str());
  doc.AddElement(L"Applied8BitFilters", L"0");
  doc.LeaveElement();
  doc.LeaveElement();
  return doc.GetText();
}

std::unique_ptr<ILegacyRavoStateImport> MakeLegacyRavoImport(const LegacyRavoImportInputs& inputs) {
  CRavoImageData settings;
  settings.ReadXML(inputs.strRavoImageData);
  // The dimensions are derived as twice the centre: (256, 256, 200) gives 512 x 512 x 400 voxels.
  // The z voxel size serves for all three axes.
  return std::make_unique<CLegacyRavoXmlImport>(inputs.v3dVolumeCenter * 2.0, inputs.v3dVolumeCenter,
                                                inputs.dVoxelSizeZ, settings, inputs.dLegacyAngleDegrees);
}
