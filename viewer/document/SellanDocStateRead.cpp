// The viewing-state reader: applying one DV_STATUS entry, the file reader and the comparison of a
// recorded volume state with the current one.
#include <QDate>
#include <QTime>
#include <QTimeZone>
#include <cmath>
#include <cwchar>

#include "foundation/SmartLog.h"
#include "foundation/Xml/XmlDocument.h"
#include "platform/fs/FileSystem.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "platform/ui/widgets/Cursor.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/model/CarveList.h"
#include "viewer/document/SellanDocFiles.h"
#include "viewer/model/VectorText.h"

namespace {

// The uid attributes are compared with these keys character by character, so they must equal the
// curve ids under which the writer stores its splines.
const wchar_t kMainCurve[] = L"SLNR_AAD0DCB2-0987-4228-B129-8B47C11592C2";
const wchar_t kTmjCurve1[] = L"TMJ1_02B7BE7D-1BD6-49ab-B56E-9658D51BE598";
const wchar_t kTmjCurve2[] = L"TMJ2_F87EE623-FA54-410e-85AD-818DC7245CA6";
constexpr double kPi = 3.14159265358979323846;
constexpr double kCompareTolerance = 9.999999974752427e-7;
constexpr LPARAM kXYZRulerChanged = 0x4008070;  // ruler position, UPDATE_CONTROLS, Z, Y and X

// Upper and lower case are both accepted, so "True" counts, while "1" or " TRUE" with a space does
// not. Only ASCII letters are folded, which keeps the result independent of the locale.
bool IsTrueText(const std::wstring& text) {
  static const wchar_t kTrue[] = L"TRUE";
  if (text.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i)
    if ((text[i] >= L'a' && text[i] <= L'z' ? text[i] - (L'a' - L'A') : text[i]) != kTrue[i]) return false;
  return true;
}
// Text without leading digits gives 0, so an empty attribute reads as 0.
int IntText(const std::wstring& text) { return static_cast<int>(std::wcstol(text.c_str(), nullptr, 10)); }

// Looks a child of the entered element up from its first child.
bool FindTop(CXmlDocument& doc, const wchar_t* name) {
  // Going back to the first child makes the lookup independent of the order of the elements. A
  // plain FindElement continues from the cursor instead, which the TMJ and marking blocks depend
  // on.
  doc.SetPosition(doc.GetParentPos(), 0, 0);
  return doc.FindElement(name);
}

std::wstring Markup(CXmlDocument& doc) { return doc.GetElementMarkup(doc.GetCurrentPos()); }
std::wstring Text(CXmlDocument& doc) { return doc.GetNodeText(doc.GetCurrentPos()); }

// The first child element's markup of the current element; empty without one.
std::wstring FirstChildMarkup(CXmlDocument& doc) {
  if (!doc.FindChildElement(nullptr)) return {};
  return doc.GetElementMarkup(doc.GetChildPos());
}

// The first ATTITUDE, else CAttitude, among the children of the entered element (from the first).
std::wstring FindAttitudeMarkup(CXmlDocument& doc) {
  // ATTITUDE takes precedence even if a CAttitude stands before it, since the second search starts
  // only after the first has failed.
  if (FindTop(doc, L"ATTITUDE") || FindTop(doc, L"CAttitude")) return Markup(doc);
  return {};
}

}  // namespace

void CSellanDoc::ReadAttitudeScaled(int iAttitude, const std::wstring& strMarkup) {
  CAttitude& attitude = GetAttitude(iAttitude);
  const double dScale = m_dVoxelSizeZ;
  attitude.ReadXML(strMarkup, dScale);
  attitude.v3dpoi /= dScale;
}

// The two angles of the volume are added in degrees and returned in radians: 10 and 5 give about
// 0.262.
double CSellanDoc::GetLegacyAngle() {
  const CVolumeInfo& volume = ViewerGlobals().volume;
  return (volume.m_dInitialAngleInDegree + volume.m_dAntiAliasingAngleInDegree) * kPi / 180.0;
}

// The record and its airway annotations go together, so no annotation remains for a marking that
// is gone.
void CSellanDoc::ClearAirwayMarking() {
  m_pAirwayMarkingRecord.reset();
  m_markingAnnotations.RemoveAllOfClass(L"CAnnotationAirway");
}

// Applies an entry to the document from the geometry outwards: attitudes, curves, marking,
// filters, objects, RAVO, then layout and views. Older versions are converted on the way. Whoever
// calls it must have set the loaded date before, as the version 4 spline correction depends on it.
BOOL CSellanDoc::SetStateFromString(const std::wstring& strText) {
  CSmartLog_ log(m_iLogChannel, L"tNkq| CSellanDoc::SetStateFromString()");
  m_strCurrentStatusXML.clear();
  CXmlDocument doc;
  if (strText.empty() || !doc.SetText(strText)) {
    log.LogFormatLineW(L"Dataset empty");
    return FALSE;
  }
  const int iVersion = GetStatusDataVersion(strText);
  log.LogFormatLineW(L"Data Version = %d", iVersion);
  // Covers both the missing entry (-1) and the unreadable version (0). The cached text is set only
  // after this check.
  if (iVersion <= 0) return FALSE;
  m_strCurrentStatusXML = strText;
  doc.SetPosition(0, 0, 0);
  if (!doc.FindElement(L"DV_STATUS") || !doc.IntoElement()) return FALSE;
  const double dLegacyAngle = GetLegacyAngle();
  const CCurveStateRecords main = GetCurveStateRecords(kMainCurve);

  // The slice attitude, turned for entries older than version 4 and copied to its followers.
  if (const std::wstring markup = FindAttitudeMarkup(doc); !markup.empty()) {
    ReadAttitudeScaled(1, markup);
    CAttitude& slice = GetAttitude(1);
    if (iVersion <= 3) {
      const C3DVectorD axis(0, 0, 1);
      // The rotation is about the volume centre, so the point is made relative to it and moved
      // back afterwards. With centre (100, 100, 50) and a half turn, (110, 100, 50) becomes (90,
      // 100, 50). The directions need no such shift.
      C3DVectorD poi = slice.v3dpoi - slice.v3dvolumeCenter;
      RotateVectorByQuaternion(poi, dLegacyAngle, axis);
      slice.v3dpoi = poi + slice.v3dvolumeCenter;
      RotateVectorByQuaternion(slice.v3dfore, dLegacyAngle, axis);
      RotateVectorByQuaternion(slice.v3dup, dLegacyAngle, axis);
      // Normalising removes the rounding error of the rotation. The right vector is not turned at
      // all; UpdateRight derives it afresh from the other two.
      NormalizeVector(slice.v3dfore);
      NormalizeVector(slice.v3dup);
    }
    slice.UpdateRight();
    // These attitudes start as copies of the slice, so they have sensible values if the entry
    // lacks their own elements. Those found further down overwrite 3, 4, 7 and 8.
    for (int i : {0, 3, 4, 7, 8}) GetAttitude(i).Assign(slice);
  } else {
    GetAttitude(1).UpdateRight();
  }
  if (iVersion <= 4) {
    if (FindTop(doc, L"bCTZInverted")) GetAttitude(1).bZFlipped = IsTrueText(Text(doc));
    if (FindTop(doc, L"bCTXInverted")) GetAttitude(1).bXFlipped = IsTrueText(Text(doc));
    // The copies above were made before the flags were read, so for versions up to 3 the flags
    // have to be passed on to 3 and 4 separately.
    if (iVersion <= 3)
      for (int i : {3, 4}) {
        GetAttitude(i).bZFlipped = GetAttitude(1).bZFlipped;
        GetAttitude(i).bXFlipped = GetAttitude(1).bXFlipped;
      }
  }
  // The element is only a wrapper; its first child is the attitude, whatever its name. Without it,
  // attitude 3 keeps the copy of the slice.
  if (FindTop(doc, L"SLNR_Attitude")) {
    if (const std::wstring child = FirstChildMarkup(doc); !child.empty()) ReadAttitudeScaled(3, child);
  }
  GetAttitude(3).UpdateRight();
  // The cross-section and panorama records must be read before the spline, because the spline's
  // ReadXML is handed both.
  if (FindTop(doc, L"CROSS_SECTION_STATUS")) main.crossSection.ReadStateXML(Markup(doc), iVersion);
  if (FindTop(doc, L"PANORAMA_STATUS")) main.panorama.ReadXML(Markup(doc));

  // An entry needs its main spline: without one the read ends here, with the attitudes and the
  // records above already applied.
  if (!FindTop(doc, L"CARDINAL_SPLINE")) return FALSE;
  BOOL bCorrectOrientation = FALSE;
  if (iVersion == 4 && m_dtLoaded.isValid()) {
    const QDateTime fixed(QDate(2010, 11, 12), QTime(14, 11, 55), Qt::UTC);
    // Loaded dates are whole seconds, so the half second of margin lets the fixed second itself
    // pass while the one before it fails. An entry without a valid date is not corrected.
    bCorrectOrientation = m_dtLoaded.toUTC() >= fixed.addMSecs(-500) ? TRUE : FALSE;
  }
  main.curve.ReadXML(Markup(doc), iVersion, dLegacyAngle, main.crossSection, main.panorama, bCorrectOrientation);
  bool bXYZRead = false;
  if (FindTop(doc, L"AXIAL_STATUS")) {
    main.axial.ReadXML(Markup(doc));
    // The XYZ data begins as a copy of the axial data, so an entry without XYZ_STATUS shows the
    // axial settings there. An XYZ_STATUS is read on top of it.
    m_xyzImageData.CopyFrom(main.axial);
    bXYZRead = true;
  }
  if (FindTop(doc, L"XYZ_STATUS")) {
    m_xyzImageData.ReadXML(Markup(doc));
    bXYZRead = true;
  }

  if (FindTop(doc, L"TMJ")) {
    // From here to LeaveElement the searches run forward only, so attitude, axial status and
    // splines are expected in the order in which the writer puts them.
    doc.IntoElement();
    // Missing children are skipped: nothing is read, nothing divided.
    if (doc.FindElement(L"CAttitude")) {
      ReadAttitudeScaled(4, Markup(doc));
      GetAttitude(4).UpdateRight();
    }
    if (doc.FindElement(L"AXIAL_STATUS")) GetCurveStateRecords(kTmjCurve1).axial.ReadXML(Markup(doc));
    while (doc.FindElement(L"TMJ_SPLINE")) {
      const std::wstring key = doc.GetAttribute(doc.GetCurrentPos(), L"uid");
      // A foreign uid is passed over before its records are requested, so no curve other than the
      // three known ones is touched.
      if (key != kTmjCurve1 && key != kTmjCurve2 && key != kMainCurve) continue;
      const CCurveStateRecords tmj = GetCurveStateRecords(key);
      doc.IntoElement();
      if (doc.FindElement(L"CROSS_SECTION_STATUS")) tmj.crossSection.ReadStateXML(Markup(doc), iVersion);
      if (doc.FindElement(L"PANORAMA_STATUS")) tmj.panorama.ReadXML(Markup(doc));
      if (doc.FindElement(L"CARDINAL_SPLINE"))
        tmj.curve.ReadXML(Markup(doc), iVersion, dLegacyAngle, tmj.crossSection, tmj.panorama, FALSE);
      doc.LeaveElement();
      // The axial view gets mode 4 only for a curve that has been calculated; an entry without TMJ
      // sets mode 1 on the first curve.
      if (tmj.curve.m_bCalculated) SetAxialDisplayMode(key.c_str(), 4);
    }
    doc.LeaveElement();
  } else {
    SetAxialDisplayMode(kTmjCurve1, 1);
  }

  // Clearing comes first so that an entry without a marking also removes the one from the previous
  // state.
  ClearAirwayMarking();
  if (FindTop(doc, L"MARKING_SERIES")) ReadMarkingSeries(doc, log);

  if (FindTop(doc, L"FILTER")) {
    CImageFilters filters;
    filters.ReadXML(Markup(doc));
    // A single FILTER serves all chains. The series is read afterwards, so that its own values
    // prevail where an entry has both.
    m_imageFilterCollection.CopyToAll(filters);
  }
  if (FindTop(doc, L"IMAGE_FILTER_SERIES")) m_imageFilterCollection.ReadXML(Markup(doc));

  const COleDateTime date = GetStatusEntryDate(strText);
  bool bAnnotationSeries = false;
  if (FindTop(doc, L"ANNOTATION_SERIES")) {
    m_annotations.ReadAnnotationXML(Markup(doc), date);
    bAnnotationSeries = true;
  }
  if (FindTop(doc, L"PANORAMA_ANNOTATION_SERIES")) {
    m_panoramaAnnotations.ReadAnnotationXML(Markup(doc), date);
    bAnnotationSeries = true;
  }
  if (FindTop(doc, L"PARTIAL_SLICE_CUBE_SERIES")) m_cubes.SetSeriesFromXML(Markup(doc));
  if (FindTop(doc, L"IMPLANT_SERIES")) m_implants.SetSeriesFromXML(Markup(doc));
  if (FindTop(doc, L"NERVE_CANAL_SERIES")) m_tubes.SetSeriesFromXML(Markup(doc));
  if (FindTop(doc, L"MARKING_ANNOTATION_SERIES")) m_markingAnnotations.ReadSeriesXML(Markup(doc), date);
  if (FindTop(doc, L"enumHistogramAxisType")) m_iHistogramAxis = IntText(Text(doc));
  // The text is turned back into code page 932 bytes and given a declaration that names this
  // encoding; the writer had removed the original one. Encoding and declaration must agree, or
  // non-ASCII text is misread.
  if (FindTop(doc, L"CMultiVOI")) m_vois.ReadFromText("<?xml version='1.0' encoding='Shift_JIS' ?>\n" + plat::WideToCodePage(Markup(doc), 932));

  if (m_pCarveList && FindTop(doc, L"RAVO_CARVER_SERIES")) m_pCarveList->ReadXML(Markup(doc));

  // Starting from the present setting means an entry without the element changes nothing. The
  // value is only remembered here and applied near the end.
  bool bSynced = m_bSyncRavo != FALSE;
  if (FindTop(doc, L"RAVO")) {
    m_ravoImageData.ReadXML(Markup(doc));
    // Inside RAVO the lookups see only its own children, so the attitude found is RAVO's and not
    // the slice's. It must be left again for the top-level lookups below.
    doc.IntoElement();
    if (FindTop(doc, L"bSynced")) bSynced = IsTrueText(Text(doc));
    if (const std::wstring markup = FindAttitudeMarkup(doc); !markup.empty()) ReadAttitudeScaled(2, markup);
    GetAttitude(2).UpdateRight();
    if (FindTop(doc, L"CUT_PLANES_SERIES")) m_cutPlanes.ReadXML(Markup(doc));
    doc.LeaveElement();
  }
  m_ravoImageData.iCastingChanged = 0;

  if (FindTop(doc, L"VARNEL_TEMPLATE_PATH")) m_strPrintTemplatePath = Text(doc);
  // A template that does not exist at the recorded place is forgotten. This also affects a path
  // the document held before, when the entry names none.
  if (!m_strPrintTemplatePath.empty() && !plat::PathExists(m_strPrintTemplatePath)) m_strPrintTemplatePath.clear();

  RelayoutXYZView();
  // The windows hold their ruler position: the state's reaches them as a choice in the menu does
  // (the slice pictures of its thickness and scale follow the update after the state).
  if (bXYZRead) UpdateAllViews(nullptr, kXYZRulerChanged, nullptr);
  if (FindTop(doc, L"strLastView")) {
    const std::wstring view = Text(doc);
    // An unknown name leaves -1, and the layout stays as it is.
    int iLayout = -1;
    if (view == L"SLNR") iLayout = 1;
    else if (view == L"XYZ") iLayout = 0;
    else if (view == L"TMJ") iLayout = 2;
    else if (view == L"AIRWAY") iLayout = 3;
    if (iLayout >= 0) {
      m_iActiveLayoutTab = iLayout;
      if (IMainTabLayouts* pTabView = GetTabLayouts()) pTabView->ShowLayout(iLayout);
    }
  }
  // The message is posted, not sent, so it waits in the queue instead of running in the middle of
  // this read. It carries the document's pointer, so the document must still exist when it is
  // handled.
  if (m_pMainWnd) m_pMainWnd->PostMessage(WMU_UPDATE_POI, 0, reinterpret_cast<LPARAM>(this));
  RebuildMarkingLUT();

  int iStillView = 0;
  // Only the exact text "1" selects version 1. Without the element all three curves are set to 0,
  // so nothing carries over from the previous state.
  if (FindTop(doc, L"bStillView")) iStillView = Text(doc) == L"1" ? 1 : 0;
  else log.LogFormatLineW(L"No Information for CrossSection Version.");
  for (const wchar_t* key : {kMainCurve, kTmjCurve1, kTmjCurve2})
    GetCurveStateRecords(key).curve.SetCrossSectionVersion(iStillView);

  if (iVersion <= 5 && bAnnotationSeries) {
    // The recorded filter settings are read into a local object only; the document's own are not
    // replaced. A current binning of 2 and a recorded 1 give a delta of 1 for the conversion of
    // the old plane points.
    CVolumeFilterSettings saved;
    saved.ReadXML(strText, L"CVolumeFilterSettings");
    const int delta = m_filterRavo.iBinning - saved.iBinning;
    m_annotations.ConvertLegacyPlanePoints(delta, m_dVoxelSizeZ);
    m_panoramaAnnotations.ConvertLegacyPlanePoints(delta, m_dVoxelSizeZ);
  }

  if (main.curve.m_bCalculated) SetAxialDisplayMode(kMainCurve, 3);

  // The commands are updated only on a real change, and after the RAVO attitude has been read.
  if (bSynced != (m_bSyncRavo != FALSE)) {
    m_bSyncRavo = bSynced ? TRUE : FALSE;
    UpdateSyncCommands();
  }

  // From version 7 on the entry supplies the modifier, versions 4 to 6 use a fixed 0.95. Anything
  // else, including a newer entry without the element, passes -1.
  double dModifier = -1;
  if (iVersion >= 7 && FindTop(doc, L"dCoincidenceThresholdModifier")) dModifier = plat::ParseDouble(Text(doc));
  else if (iVersion >= 4 && iVersion <= 6) dModifier = 0.95;
  C3DSlicePlane::CoincidenceThresholdModifier(dModifier);
  log.LogFormatLineW(L"C3DSlicePlane::CoincidenceThresholdModifier(%g)", C3DSlicePlane::GetCoincidenceThresholdModifier());
  return TRUE;
}

// Expects the cursor on MARKING_SERIES and returns with it on the same level, so each early exit
// leaves the element first. The caller has already cleared the old marking, which is why the first
// exits need no clearing.
void CSellanDoc::ReadMarkingSeries(CXmlDocument& doc, CSmartLog_& log) {
  doc.IntoElement();
  const auto value = [&](const wchar_t* name, int absent) {
    return doc.FindElement(name) ? IntText(doc.GetAttribute(doc.GetCurrentPos(), L"value")) : absent;
  };
  const int iSeriesVersion = value(L"iMarkingSeriesVersion", 99999);
  log.LogFormatLineW(L"XY8F| iMarkingSeriesVersion = %d", iSeriesVersion);
  if (iSeriesVersion != 1) {
    log.LogFormatLineW(L"JHUG| Not supported: iMarkingSeriesVersion = %d", iSeriesVersion);
    doc.LeaveElement();
    return;
  }
  const int iCount = value(L"iMarkingCount", 0);
  log.LogFormatLineW(L"Fwh9| iMarkingCount = %d", iCount);
  if (iCount == 0 || iCount > 1) {
    log.LogFormatLineW(iCount == 0 ? L"GxG1| No marking: iMarkingCount = %d" : L"nVNz| Not supported: iMarkingCount = %d",
                       iCount);
    doc.LeaveElement();
    return;
  }
  if (!doc.FindElement(L"AIRVOLUME")) {
    doc.LeaveElement();
    return;
  }
  // A missing version reads as 0 and is accepted; only values above 1 are refused.
  const int iAirwayVersion = IntText(doc.GetAttribute(doc.GetCurrentPos(), L"version"));
  if (iAirwayVersion > 1) {
    log.LogFormatLineW(L"Wcp9| Not supported: iAirwayMarkingVersion = %d", iAirwayVersion);
    ClearAirwayMarking();
    doc.LeaveElement();
    return;
  }
  m_pAirwayMarkingRecord = std::make_unique<AirwayMarkingRecord>();
  doc.IntoElement();
  bool seen[3] = {false, false, false};
  // The three attitudes may come in any order, as the name decides the number. An attitude with an
  // unknown name uses up one of the three passes.
  for (int pass = 0; pass < 3; ++pass) {
    if (!doc.FindElement(L"CAttitude")) continue;
    const std::wstring name = doc.GetAttribute(doc.GetCurrentPos(), L"uid");
    const wchar_t* names[3] = {L"AIRVOL_XYZ_ORG", L"AIRVOL_XYZ", L"AIRVOL_RAVO"};
    for (int i = 0; i < 3; ++i)
      if (name == names[i]) {
        seen[i] = true;
        ReadAttitudeScaled(6 + i, Markup(doc));
        GetAttitude(6 + i).UpdateRight();
      }
  }
  // All three attitudes are needed: with one missing, the new record is dropped again.
  bool bValid = seen[0] && seen[1] && seen[2];
  if (doc.FindElement(L"Algorithm")) {
    const int iMethod = IntText(doc.GetAttribute(doc.GetCurrentPos(), L"method"));
    if (iMethod != 1 && iMethod >= 0) {
      log.LogFormatLineW(L"LEGL| Not supported: iMethod = %d", iMethod);
      bValid = false;
    }
  }
  if (!bValid) {
    ClearAirwayMarking();
  } else if (doc.FindElement(L"BoundingBox")) {
    doc.IntoElement();
    // A box with fewer points leaves the missing ones as they are.
    for (int pass = 0; pass < 6 && doc.FindElement(L"v3ddmmBoundingPoints"); ++pass) {
      const std::wstring text = Text(doc);
      const int id = IntText(doc.GetAttribute(doc.GetCurrentPos(), L"id"));
      std::vector<C3DVectorD>& points = m_pAirwayMarkingRecord->vecv3ddmmAirwayBoundingPoints;
      // The id and not the order of the elements chooses the place, and an id outside the record's
      // list is ignored. A missing id reads as 0.
      if (id >= 0 && id < static_cast<int>(points.size())) points[static_cast<std::size_t>(id)] = ParseVectorText(text);
    }
    doc.LeaveElement();
  }
  // Leaves AIRVOLUME and then MARKING_SERIES, which puts the cursor back among the children of
  // DV_STATUS, where the caller goes on searching.
  doc.LeaveElement();
  doc.LeaveElement();
}

// The date is set before the state is applied because the spline correction for version 4 reads
// it. If no entry was found, the empty text makes SetStateFromString return FALSE.
BOOL CSellanDoc::ReadXMLFile(const std::wstring& strPath, const std::wstring& strHeaderName) {
  CSmartLog_ log(m_iLogChannel, L"lSVA| CSellanDoc::ReadXMLFile(lpszPath = %ls, lpszHeaderName = %ls)", strPath.c_str(),
                 strHeaderName.c_str());
  CWaitCursor wait;
  const std::wstring text = ReadStatusEntry(strPath, strHeaderName);
  SetLoadedDate(GetStatusEntryDate(text));
  return SetStateFromString(text);
}

// The old format is converted to the text of a current entry, then follows the same path as
// ReadXMLFile. Without a factory or an importer the text stays empty and the call fails.
BOOL CSellanDoc::ReadLegacyXMLFile(const std::wstring& strFolder, const std::wstring& strStatusID) {
  CSmartLog_ log(m_iLogChannel, L"tNkb| CSellanDoc::ReadLegacyXMLFile(lpszFolder = %ls, lpszStatusID = %ls)",
                 strFolder.c_str(), strStatusID.c_str());
  CWaitCursor wait;
  std::wstring text;
  if (m_legacyImportFactory) {
    const CVolumeInfo& volume = ViewerGlobals().volume;
    LegacyRavoImportInputs inputs;
    // Half of each length gives the centre: 400 x 400 x 300 becomes (200, 200, 150).
    inputs.v3dVolumeCenter = C3DVectorD(volume.m_dXLen, volume.m_dYLen, volume.m_dZLen) * 0.5;
    inputs.dVoxelSizeZ = m_dVoxelSizeZ;
    inputs.strRavoImageData = m_ravoImageData.WriteXML(L"RAVO");
    // GetLegacyAngle returns radians, but this input is in degrees, so it is converted back.
    inputs.dLegacyAngleDegrees = GetLegacyAngle() * 180.0 / kPi;
    if (std::unique_ptr<ILegacyRavoStateImport> pImport = m_legacyImportFactory(inputs))
      text = pImport->ConvertFile(strFolder, strStatusID);
  }
  SetLoadedDate(GetStatusEntryDate(text));
  return SetStateFromString(text);
}

// A date that is not valid becomes a null QDateTime, whose isValid is false; SetStateFromString
// then skips its date check.
void CSellanDoc::SetLoadedDate(const COleDateTime& date) {
  m_dtLoaded = date.GetStatus() == COleDateTime::valid
                   ? QDateTime(QDate(date.GetYear(), date.GetMonth(), date.GetDay()),
                               QTime(date.GetHour(), date.GetMinute(), date.GetSecond()), Qt::UTC)
                   : QDateTime();
}

// Only the first view of the curve that supports display modes is switched. An unknown key or a
// curve without such a view changes nothing.
void CSellanDoc::SetAxialDisplayMode(const wchar_t* lpszCurveKey, int iMode) {
  const CCurveData* pCurve = GetCurveData(lpszCurveKey);
  if (!pCurve) return;
  for (CCmdTarget* pView : pCurve->GetViews())
    if (auto* pAxial = dynamic_cast<IAxialDisplayModeView*>(pView)) {
      pAxial->SetDisplayMode(iMode);
      return;
    }
}

namespace {

// Cursor helpers for the comparison: each document stays entered at its DV_STATUS.
struct CStateView {
  CXmlDocument doc;
  bool ok = false;
  explicit CStateView(const std::wstring& text) {
    ok = doc.SetText(text) && doc.FindElement(L"DV_STATUS") && doc.IntoElement();
  }
  // The position doubles as the answer, with 0 for a missing element, and can be handed to
  // SetPosition later to return there.
  int Top(const wchar_t* name) { return FindTop(doc, name) ? doc.GetCurrentPos() : 0; }
};

// The fInterval child of the element's CROSS_SECTION_STATUS child; -1 when either is missing.
double IntervalOf(CXmlDocument& doc, int pos) {
  CXmlDocument& d = doc;
  d.SetPosition(d.GetParentPos(), pos, 0);
  if (!d.FindChildElement(L"CROSS_SECTION_STATUS")) return -1;
  d.IntoElement();
  // Setting the position again clears the child position, so the search for fInterval starts at
  // the first child.
  d.SetPosition(d.GetParentPos(), d.GetCurrentPos(), 0);
  const bool found = d.FindChildElement(L"fInterval");
  const double value = found ? plat::ParseDouble(d.GetNodeText(d.GetChildPos())) : -1;
  d.LeaveElement();
  return value;
}

// The difference must be strictly smaller than the tolerance, so 1.0 and 1.000002 already differ.
// A NaN on either side is never near.
bool Near(double a, double b) { return std::fabs(a - b) < kCompareTolerance; }

// The texts of the Vector children of the SPLINE_POINTS child of the element at pos; false without it.
bool SplinePoints(CXmlDocument& doc, int pos, std::vector<C3DVectorD>& points) {
  points.clear();
  doc.SetPosition(doc.GetParentPos(), pos, 0);
  if (!doc.FindChildElement(L"SPLINE_POINTS")) return false;
  // The first step goes into the element at pos, the second into SPLINE_POINTS itself; the two
  // LeaveElement calls below undo them. An empty SPLINE_POINTS still returns true, with no points.
  doc.IntoElement();
  doc.IntoElement();
  while (doc.FindElement(L"Vector")) points.push_back(ParseVectorText(doc.GetNodeText(doc.GetCurrentPos())));
  doc.LeaveElement();
  doc.LeaveElement();
  return true;
}

bool SamePoints(const std::vector<C3DVectorD>& a, const std::vector<C3DVectorD>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (!Near(a[i].x, b[i].x) || !Near(a[i].y, b[i].y) || !Near(a[i].z, b[i].z)) return false;
  return true;
}

}  // namespace

// Returns 0 for no difference found, 1 if only the slice attitude differs, and 2 for a difference
// in the curves or their settings. The current state goes through the writer first, so both sides
// are compared as stored text. Two unreadable texts count as equal, one alone as 2.
int CSellanDoc::CompareVolumeState(const std::wstring& strState) {
  CStateView r(strState);
  std::wstring uid;
  CXmlDocument current;
  WriteCurrentStateToXML(uid, current, L"InternalState", FALSE, TRUE);
  CStateView c(current.GetText());
  if (!r.ok || !c.ok) return r.ok == c.ok ? 0 : 2;
  const double dScale = m_dVoxelSizeZ;
  const auto readAttitude = [](CXmlDocument& doc, double scale) {
    CAttitude attitude;
    attitude.ReadXML(doc.GetElementMarkup(doc.GetCurrentPos()), scale);
    return attitude;
  };

  // A missing interval stays -1 and is then not compared.
  double dInterval = -1;
  if (r.Top(L"CROSS_SECTION_STATUS")) {
    r.doc.IntoElement();
    if (r.doc.FindElement(L"fInterval")) dInterval = plat::ParseDouble(Text(r.doc));
    r.doc.LeaveElement();
  }
  const int rSpline = r.Top(L"CARDINAL_SPLINE"), cSpline = c.Top(L"CARDINAL_SPLINE");
  std::vector<C3DVectorD> rPoints, cPoints;
  // The main curve is compared only if both sides have a spline and the recorded one has points;
  // otherwise its attitude is passed over too.
  if (rSpline && cSpline && SplinePoints(r.doc, rSpline, rPoints)) {
    if (!SplinePoints(c.doc, cSpline, cPoints)) return 2;
    // The recorded interval is checked against the live record, not against the text written
    // above.
    if (dInterval >= 0 && !Near(dInterval, GetCurveStateRecords(kMainCurve).crossSection.GetInterval())) return 2;
    if (!SamePoints(rPoints, cPoints)) return 2;
    if (r.Top(L"SLNR_Attitude") && c.Top(L"SLNR_Attitude") && r.doc.IntoElement() && c.doc.IntoElement()) {
      const bool bHaveR = r.doc.FindElement(nullptr), bHaveC = c.doc.FindElement(nullptr);
      if (bHaveR && bHaveC && !CAttitude::IsEqual(readAttitude(r.doc, dScale), readAttitude(c.doc, dScale))) return 2;
      r.doc.LeaveElement();
      c.doc.LeaveElement();
    }
  }

  // The block must be present on both sides or on neither. The current state has one only while at
  // least one of the two curves is calculated.
  if (c.Top(L"TMJ")) {
    if (!r.Top(L"TMJ")) return 2;
    c.doc.IntoElement();
    r.doc.IntoElement();
    const bool bHaveC = c.doc.FindElement(L"CAttitude"), bHaveR = r.doc.FindElement(L"CAttitude");
    if (bHaveC != bHaveR) return 2;
    if (bHaveC && !CAttitude::IsEqual(readAttitude(r.doc, dScale), readAttitude(c.doc, dScale))) return 2;
    // Both cursors return to the first child, so the splines are found wherever the attitude
    // stood.
    c.doc.SetPosition(c.doc.GetParentPos(), 0, 0);
    r.doc.SetPosition(r.doc.GetParentPos(), 0, 0);
    // The two lists advance together, and a pair with different uids is skipped as a whole.
    // Splines are thus matched by their place, not searched for by uid.
    while (c.doc.FindElement(L"TMJ_SPLINE") && r.doc.FindElement(L"TMJ_SPLINE")) {
      const int cPos = c.doc.GetCurrentPos(), rPos = r.doc.GetCurrentPos();
      if (c.doc.GetAttribute(cPos, L"uid") != r.doc.GetAttribute(rPos, L"uid")) continue;
      if (!Near(IntervalOf(c.doc, cPos), IntervalOf(r.doc, rPos))) return 2;
      // IntervalOf moves the cursor, so it is set back to the spline with no child selected before
      // the next child search.
      c.doc.SetPosition(c.doc.GetParentPos(), cPos, 0);
      r.doc.SetPosition(r.doc.GetParentPos(), rPos, 0);
      const bool cCurve = c.doc.FindChildElement(L"CARDINAL_SPLINE"), rCurve = r.doc.FindChildElement(L"CARDINAL_SPLINE");
      if (!cCurve || !rCurve) return 2;
      c.doc.IntoElement();
      r.doc.IntoElement();
      const int cCurvePos = c.doc.GetCurrentPos(), rCurvePos = r.doc.GetCurrentPos();
      const bool cHas = SplinePoints(c.doc, cCurvePos, cPoints), rHas = SplinePoints(r.doc, rCurvePos, rPoints);
      if (cHas && rHas && !SamePoints(rPoints, cPoints)) return 2;
      c.doc.LeaveElement();
      r.doc.LeaveElement();
      // Back on the spline itself, the next FindElement continues with the following one.
      c.doc.SetPosition(c.doc.GetParentPos(), cPos, 0);
      r.doc.SetPosition(r.doc.GetParentPos(), rPos, 0);
    }
    c.doc.LeaveElement();
    r.doc.LeaveElement();
  } else if (r.Top(L"TMJ")) {
    return 2;
  }

  const bool rSlice = r.Top(L"ATTITUDE") || r.Top(L"CAttitude");
  // A scale of 1 leaves both sides in the millimetres of the text, as no conversion is needed to
  // compare them.
  CAttitude rAttitude = rSlice ? readAttitude(r.doc, 1) : CAttitude();
  const bool cSlice = c.Top(L"ATTITUDE") || c.Top(L"CAttitude");
  // A slice attitude missing on either side counts as no difference, as the curves have already
  // passed.
  if (!rSlice || !cSlice) return 0;
  return CAttitude::IsEqual(rAttitude, readAttitude(c.doc, 1)) ? 0 : 1;
}
