// The viewing state: the DV_STATUS writer, the viewing-state file and the data-set catalogue.
#include <QDate>
#include <QTime>
#include <QTimeZone>
#include <cwchar>

#include "foundation/SmartLog.h"
#include "foundation/Version/FileVersion.h"
#include "foundation/Xml/XmlDocument.h"
#include "platform/fs/FileIO.h"
#include "platform/fs/FileSystem.h"
#include "platform/sync/NamedMutex.h"
#include "platform/text/NumberText.h"
#include "platform/text/Text.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/core/CurveIds.h"
#include "viewer/core/ImageFilterSetNames.h"
#include "viewer/document/SellanDocFiles.h"
#include "viewer/model/CarveList.h"
#include "viewer/model/GuidText.h"

namespace {

const wchar_t* Flag(bool b) { return b ? L"TRUE" : L"FALSE"; }

// The compact attitude element in millimetres; the attitude itself stays in voxels.
std::wstring AttitudeXmlMM(const CAttitude& attitude, const std::wstring& strUid, double dScale) {
  // Scaling works on a copy, so the document's attitude is untouched. Only lengths and positions
  // are multiplied; the direction vectors have no unit. A point at voxel 100 with a scale of 0.2
  // is written as 20.
  CAttitude mm(attitude);
  // The uid is a parameter because the airway attitudes are written under fixed names instead of
  // their own.
  mm.uid = strUid;
  mm.v3dpoi *= dScale;
  mm.v3dcuboid *= dScale;
  mm.v3dvolumeDimensions *= dScale;
  mm.v3dvolumeCenter *= dScale;
  mm.fDistanceToEye *= dScale;
  return mm.GetXML(true);
}

std::wstring ProgramVersion() {
  return GetFileVersionText(plat::GetModuleFileName()) + L"_ZEP";
}

// The element markup of a text's root (after its declaration); empty when it does not parse.
std::wstring RootMarkup(const std::wstring& strText) {
  CXmlDocument doc;
  if (!doc.SetText(strText) || !doc.FindElement(nullptr)) return {};
  return doc.GetElementMarkup(doc.GetCurrentPos());
}

// Appends the markup as the last child of the element the cursor is in (nothing for empty text).
void AddChildMarkup(CXmlDocument& doc, const std::wstring& strMarkup) {
  if (!strMarkup.empty()) doc.AddSubDocument(strMarkup.c_str());
}

}  // namespace

// One key selects all four records, which keeps a curve together with its cross-section, panorama
// and axial settings. The reader fills the document through this result, so it has to refer to the
// stored records and not to copies.
CSellanDoc::CCurveStateRecords CSellanDoc::GetCurveStateRecords(const std::wstring& strKey) {
  return {m_splines[strKey], m_crossSectionImageData[strKey], m_panoramaImageData[strKey], m_axialImageData[strKey]};
}

// The entry is built in a document of its own and placed into doc at the end, so the cursor of doc
// does not move while the state is gathered. strUid returns the fresh id of the entry, by which
// WriteXMLFile finds it again.
void CSellanDoc::WriteCurrentStateToXML(std::wstring& strUid, CXmlDocument& doc, const wchar_t* lpszHeader,
                                        BOOL bFullState, BOOL bWithCurves) {
  // A full state includes the curves. CompareVolumeState asks for the curves without the full
  // state, which leaves out filters, annotations and the other objects.
  const bool bFull = bFullState != FALSE, bCurves = bFull || bWithCurves != FALSE;
  const double dScale = m_dVoxelSizeZ;
  const CCurveStateRecords main = GetCurveStateRecords(SLNR_CURVE_ID);
  strUid = CreateGuidString();

  CXmlDocument entry;
  entry.AddElement(L"DV_STATUS");
  const int root = entry.GetCurrentPos();
  entry.SetAttribute(root, L"name", lpszHeader ? lpszHeader : L"");
  entry.SetAttribute(root, L"version", L"9");
  entry.SetAttribute(root, L"uid", strUid.c_str());
  entry.SetAttribute(root, L"appversion", ProgramVersion().c_str());
  entry.IntoElement();
  const IMainTabLayouts* pTabView = GetTabLayouts();
  const int iLayout = pTabView ? pTabView->GetCurrentLayout() : 0;
  // Layouts other than 1 and 2, and a missing tab view, are recorded as XYZ.
  entry.AddElement(L"strLastView", iLayout == 1 ? L"SLNR" : iLayout == 2 ? L"TMJ" : L"XYZ");
  entry.AddElementInt(L"bStillView", main.curve.m_iCrossSectionVersion);
  if (bFull && !m_strPrintTemplatePath.empty()) entry.AddElement(L"VARNEL_TEMPLATE_PATH", m_strPrintTemplatePath.c_str());
  const CAttitude& slice = GetAttitude(1);
  // The reader takes these two flags from the top level only for versions up to 4, while this
  // entry is stamped 9.
  entry.AddElement(L"bCTZInverted", Flag(slice.bZFlipped));
  entry.AddElement(L"bCTXInverted", Flag(slice.bXFlipped));
  if (bFull) {
    AddChildMarkup(entry, main.crossSection.WriteStateXML(L"CROSS_SECTION_STATUS", TRUE));
    AddChildMarkup(entry, main.panorama.WriteXML(L"PANORAMA_STATUS"));
    AddChildMarkup(entry, main.axial.WriteXML(L"AXIAL_STATUS"));
    AddChildMarkup(entry, m_xyzImageData.WriteXML(L"XYZ_STATUS"));
  } else if (bCurves) {
    AddChildMarkup(entry, main.crossSection.WriteIntervalXML(L"CROSS_SECTION_STATUS"));
  }
  AddChildMarkup(entry, main.curve.WriteXML(bCurves ? TRUE : FALSE));
  // This attitude must be a direct child of DV_STATUS, since the reader looks there for the slice
  // attitude. The others sit inside elements of their own and are not mistaken for it.
  AddChildMarkup(entry, AttitudeXmlMM(slice, slice.uid, dScale));
  entry.AddElement(L"SLNR_Attitude");
  entry.IntoElement();
  AddChildMarkup(entry, AttitudeXmlMM(GetAttitude(3), GetAttitude(3).uid, dScale));
  entry.LeaveElement();
  entry.AddElementInt(L"iCurrentSLNRIndex", main.curve.m_bCalculated ? 3 : 1);
  const CCurveStateRecords tmj1 = GetCurveStateRecords(TMJ1_CURVE_ID);
  const CCurveStateRecords tmj2 = GetCurveStateRecords(TMJ2_CURVE_ID);
  // One calculated curve is enough for the block, but both splines are then written, in a fixed
  // order. CompareVolumeState walks the two documents in step and relies on equal order.
  if (bCurves && (tmj1.curve.m_bCalculated || tmj2.curve.m_bCalculated)) {
    entry.AddElement(L"TMJ");
    entry.IntoElement();
    // Attitude, axial status and splines must keep this sequence, because the reader searches
    // forward inside TMJ without going back to the first child.
    AddChildMarkup(entry, AttitudeXmlMM(GetAttitude(4), GetAttitude(4).uid, dScale));
    // Only the first curve's axial record is stored, and the reader puts it back into that same
    // record.
    AddChildMarkup(entry, tmj1.axial.WriteXML(L"AXIAL_STATUS"));
    for (const wchar_t* key : {TMJ1_CURVE_ID, TMJ2_CURVE_ID}) {
      const CCurveStateRecords tmj = GetCurveStateRecords(key);
      entry.AddElement(L"TMJ_SPLINE");
      entry.SetAttribute(entry.GetCurrentPos(), L"uid", key);
      entry.IntoElement();
      AddChildMarkup(entry, tmj.crossSection.WriteStateXML(L"CROSS_SECTION_STATUS", TRUE));
      AddChildMarkup(entry, tmj.panorama.WriteXML(L"PANORAMA_STATUS"));
      AddChildMarkup(entry, tmj.curve.WriteXML(TRUE));
      entry.LeaveElement();
    }
    entry.LeaveElement();
  }
  // The marking is written whatever the two flags say. Series version 1 and a count of 1 are
  // values the reader accepts, and it looks for these children in the order used here.
  if (m_pAirwayMarkingRecord) {
    entry.AddElement(L"MARKING_SERIES");
    entry.IntoElement();
    entry.AddElement(L"iMarkingSeriesVersion");
    entry.SetAttribute(entry.GetCurrentPos(), L"value", L"1");
    entry.AddElement(L"iMarkingCount");
    entry.SetAttribute(entry.GetCurrentPos(), L"value", L"1");
    entry.AddElement(L"AIRVOLUME");
    entry.SetAttribute(entry.GetCurrentPos(), L"version", L"1");
    entry.IntoElement();
    const wchar_t* names[3] = {L"AIRVOL_XYZ_ORG", L"AIRVOL_XYZ", L"AIRVOL_RAVO"};
    // The names stand for attitudes 6, 7 and 8 in that order; the reader uses the same list to
    // turn a name back into its number.
    for (int i = 0; i < 3; ++i) AddChildMarkup(entry, AttitudeXmlMM(GetAttitude(6 + i), names[i], dScale));
    entry.AddElement(L"Algorithm");
    entry.SetAttribute(entry.GetCurrentPos(), L"method", L"1");
    entry.AddElement(L"BoundingBox");
    entry.IntoElement();
    const std::vector<C3DVectorD>& points = m_pAirwayMarkingRecord->vecv3ddmmAirwayBoundingPoints;
    // The id is the index of the point and decides its place on reading. More than six points are
    // cut off, fewer are written as they are.
    for (std::size_t i = 0; i < points.size() && i < 6; ++i) {
      entry.AddElement(L"v3ddmmBoundingPoints", FormatVectorText(points[i]).c_str());
      entry.SetAttribute(entry.GetCurrentPos(), L"id", std::to_wstring(i).c_str());
    }
    // Three levels are open here: BoundingBox, AIRVOLUME and MARKING_SERIES. All must be left, or
    // the following children would land inside the marking.
    entry.LeaveElement();
    entry.LeaveElement();
    entry.LeaveElement();
  }
  if (bFull) {
    // The XYZ chain goes in by itself ahead of the collection. The reader has the matching order:
    // a FILTER is copied to all chains first, then IMAGE_FILTER_SERIES is read over it.
    if (const CImageFilters* pXyz = m_imageFilterCollection.Lookup(XYZ_IMAGE_FILTERS))
      AddChildMarkup(entry, pXyz->WriteXML());
    AddChildMarkup(entry, m_imageFilterCollection.WriteXML());
    for (C3DObjectCollection* pCollection : std::initializer_list<C3DObjectCollection*>{
             &m_annotations, &m_panoramaAnnotations, &m_cubes, &m_implants, &m_tubes, &m_markingAnnotations})
      AddChildMarkup(entry, pCollection->GetSeriesXML());
    entry.AddElementInt(L"enumHistogramAxisType", m_iHistogramAxis);
    // The VOI text comes in code page 932 with its own declaration. It is converted to wide text
    // and cut down to its root, since a declaration may not stand in the middle of a document.
    AddChildMarkup(entry, RootMarkup(plat::CodePageToWide(WriteNodeAsXMLText(m_vois), 932)));
    if (m_pCarveList) AddChildMarkup(entry, m_pCarveList->WriteXML());
    std::wstring ravo = m_ravoImageData.WriteXML(L"RAVO");
    CXmlDocument ravoDoc;
    // The RAVO text is parsed again so that more children can be added to it. The empty loop runs
    // through the existing children, so the additions follow the last one.
    if (!ravo.empty() && ravoDoc.SetText(ravo) && ravoDoc.FindElement(L"RAVO")) {
      ravoDoc.IntoElement();
      while (ravoDoc.FindElement(nullptr)) {
      }
      ravoDoc.AddElement(L"bSynced", Flag(m_bSyncRavo != FALSE));
      // While synchronised, RAVO follows the slice, so attitude 1 is written in place of its own
      // attitude 2.
      const CAttitude& ravoAttitude = GetAttitude(m_bSyncRavo ? 1 : 2);
      AddChildMarkup(ravoDoc, AttitudeXmlMM(ravoAttitude, ravoAttitude.uid, dScale));
      AddChildMarkup(ravoDoc, m_cutPlanes.WriteXML());
      ravoDoc.LeaveElement();
      AddChildMarkup(entry, ravoDoc.GetText());
    }
    AddChildMarkup(entry, m_filterRavo.WriteXML(L"CVolumeFilterSettings"));
    AddChildMarkup(entry, m_filterSlice.WriteXML(L"CSliceFilterSettings"));
    entry.AddElement(L"dCoincidenceThresholdModifier",
                     plat::FormatText(L"%g", C3DSlicePlane::GetCoincidenceThresholdModifier()).c_str());
  }
  entry.LeaveElement();

  // An empty document simply becomes the entry. Otherwise the cursor must be on the element that
  // takes the entry, which is then appended behind its last child.
  if (doc.GetText().empty()) {
    doc.SetText(entry.GetText());
    return;
  }
  doc.IntoElement();
  while (doc.FindElement(nullptr)) {
  }
  doc.AddSubDocument(entry.GetText().c_str());
  doc.LeaveElement();
}

// Starting from an empty document makes the result a bare DV_STATUS without the history around it.
// The entry's id is not handed to the caller.
std::wstring CSellanDoc::GetCurrentStateXML(BOOL bWithCurves, BOOL bFullState, const wchar_t* lpszHeader) {
  CXmlDocument doc;
  std::wstring uid;
  WriteCurrentStateToXML(uid, doc, lpszHeader, bFullState, bWithCurves);
  return doc.GetText();
}

// Loads the file, appends a full entry to its history, saves and reads that entry back. The cached
// status text is cleared first, so it stays empty when a step fails. An empty path, or a full path
// of 260 characters or more, is refused.
BOOL CSellanDoc::WriteXMLFile(const std::wstring& strPath, const std::wstring& strHeader) {
  CSmartLog_ log(m_iLogChannel, L"vZZf| CSellanDoc::WriteXMLFile(lpszPath = %ls, lpszHeader = %ls)", strPath.c_str(), strHeader.c_str());
  SetLoadedDate(GetStatusNameDate(strHeader));
  m_strCurrentStatusXML.clear();
  auto fail = [&]() {
    log.LogFormatLineW(L"7ZxV| return FALSE");
    return FALSE;
  };
  const std::wstring full = plat::FullPath(strPath);
  if (strPath.empty() || full.size() >= 260) return fail();
  // One saver at a time per file, across processes.
  std::wstring mutexName = L"Local\\DVStatus-";
  // Separators are replaced because a backslash in a kernel object's name is reserved for the
  // prefix. C:\a\s.xml gives Local\DVStatus-C:|a|s.xml.
  for (wchar_t c : full) mutexName += c == L'/' || c == L'\\' ? L'|' : c;
  plat::NamedMutex mutex(mutexName);
  // The lock is held until the function returns, so loading, appending and replacing are one step
  // for other savers. Otherwise two of them could start from the same history and one entry would
  // be lost.
  plat::NamedMutexLock lock(mutex);
  if (!lock.Holds()) return fail();

  CXmlDocument doc;
  if (plat::PathExists(full)) {
    // An existing file that cannot be loaded ends the save, so its history is not replaced by a
    // new file with a single entry.
    if (!doc.LoadFile(full)) return fail();
    doc.SetPosition(0, 0, 0);
    // Elements already in the file are kept; a missing DENTAL_VIEWER or DV_STATUS_HISTORY is added
    // behind the last one on its level.
    if (!doc.FindElement(L"DENTAL_VIEWER")) {
      doc.SetPosition(0, 0, 0);
      while (doc.FindElement(nullptr)) {
      }
      if (!doc.AddElement(L"DENTAL_VIEWER")) return fail();
    }
    doc.IntoElement();
    if (!doc.FindElement(L"DV_STATUS_HISTORY")) {
      while (doc.FindElement(nullptr)) {
      }
      if (!doc.AddElement(L"DV_STATUS_HISTORY")) return fail();
    }
  } else {
    doc.AddElement(L"DENTAL_VIEWER");
    doc.IntoElement();
    doc.AddElement(L"DV_STATUS_HISTORY");
  }
  std::wstring uid;
  // The cursor has to be on DV_STATUS_HISTORY now, in either branch, as the entry goes into the
  // current element.
  WriteCurrentStateToXML(uid, doc, strHeader.c_str(), TRUE, TRUE);

  // The new text goes to a uniquely named file beside the target, which is replaced only after a
  // complete save. If either step fails, the temporary file is removed.
  const std::wstring temp = full + L"." + CreateGuidString() + L".tmp";
  if (!doc.SaveFile(temp) || !plat::MoveFileReplacing(temp, full)) {
    plat::DeleteFile(temp);
    return fail();
  }
  // Looking the entry up by its new uid avoids picking an earlier one with the same header.
  m_strCurrentStatusXML = ReadStatusEntry(full, uid);
  log.LogFormatLineW(L"cFij| return TRUE");
  return TRUE;
}

// Unreadable text or a missing DV_STATUS gives -1, a version without leading digits gives 0.
// SetStateFromString refuses both.
int CSellanDoc::GetStatusDataVersion(const std::wstring& strText) {
  std::unique_ptr<CXmlDocument> pDoc = GetCachedXmlDocument(strText);
  if (!pDoc || !pDoc->FindElement(L"DV_STATUS")) return -1;
  const std::wstring version = pDoc->GetAttribute(pDoc->GetCurrentPos(), L"version");
  return static_cast<int>(std::wcstol(version.c_str(), nullptr, 10));
}

// The date is derived from the entry's name attribute; an entry without DV_STATUS gets whatever
// date an empty name yields.
COleDateTime CSellanDoc::GetStatusEntryDate(const std::wstring& strText) {
  std::unique_ptr<CXmlDocument> pDoc = GetCachedXmlDocument(strText);
  if (!pDoc || !pDoc->FindElement(L"DV_STATUS")) return GetStatusNameDate(L"");
  return GetStatusNameDate(pDoc->GetAttribute(pDoc->GetCurrentPos(), L"name"));
}

void CSellanDoc::CollectDataSetEntries(const std::wstring& strFolder, const std::wstring& strID,
                                       DataSetEntries& entries) {
  StatusCatalogue catalogue;
  CollectStatusCatalogue(strFolder, strID, catalogue);
  for (const auto& [date, entry] : catalogue) {
    // The clock fields are taken as they stand and only labelled UTC, so no zone or summer-time
    // shift can move them. SetLoadedDate does the same, which keeps the two comparable.
    const QDateTime when(QDate(date.GetYear(), date.GetMonth(), date.GetDay()),
                         QTime(date.GetHour(), date.GetMinute(), date.GetSecond()), Qt::UTC);
    // The time in whole seconds is the key, so an entry already held for the same second is
    // replaced.
    entries[when] = DataSetEntry{when, entry.first, entry.second};
  }
}
