/*
 * Turns filter chains and VOI sets into preset XML text and back, and keeps such texts as the
 * values of a menu list. Loading splits one document into a text per Filter element; finding,
 * renaming and applying parse a single text afresh each time. Building converts windows to
 * densities before writing, while applying reads the stored windows first and converts them
 * afterwards. The last parsed document is shared through the viewer globals, so loading the same
 * text again skips the parse.
 */
#include "viewer/panels/presets/CustomFilterPresets.h"

#include <QDirIterator>
#include <QFile>
#include <algorithm>
#include <cmath>
#include <cwchar>
#include <filesystem>
#include <system_error>

#include "foundation/Xml/XmlDocument.h"
#include "platform/text/Text.h"
#include "rendering/voi/VolumeOfInterest.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/imagedata/ImageFilters.h"
#include "viewer/model/GuidText.h"
#include "viewer/model/HounsfieldUnits.h"

namespace {

constexpr unsigned kAnsiCodePage = 932;

// The text of the XML resource of the name (case-insensitive), empty when there is none.
std::wstring ReadXmlResource(const std::wstring& strName) {
  const QString wanted = QString::fromStdWString(strName);
  // The folder is listed rather than opened by a built path because Qt resource paths are
  // case-sensitive. Without iterator flags the search stays in this one folder. completeBaseName
  // drops the last suffix, so a file FilterPresets.xml answers to "filterpresets".
  QDirIterator it(QStringLiteral(":/orvella/xml"));
  while (it.hasNext()) {
    it.next();
    if (it.fileInfo().completeBaseName().compare(wanted, Qt::CaseInsensitive) != 0) continue;
    QFile file(it.filePath());
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    return plat::CodePageToWide(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                                kAnsiCodePage);
  }
  return {};
}

// Rounded half away from zero and kept within int (the setters limit further).
int RoundToInt(double d) {
  // lround has no defined result for NaN or infinity, so these become 0. The clamp keeps the later
  // cast to int in range: 1e12 becomes 1000000000, and -499.5 becomes -500.
  if (!std::isfinite(d)) return 0;
  return static_cast<int>(std::lround(std::clamp(d, -1e9, 1e9)));
}

// Asked when a preset is built; the appliers convert without this test.
bool IsCalibrated(const CHounsfieldUnits& units) { return units.bEnabled && units.iReliability > 0; }

// The window of the chain from data levels to densities, and back.
void WindowToDensity(const CHounsfieldUnits& units, CImageFilters& filters) {
  CDensityConversion& conversion = filters.m_densityConversion;
  // A width is a difference and goes through the width conversion, a level through the full one:
  // with density = 2 x data - 1000, level 1000 and width 400 become 1000 and 800. The level is
  // read after the new width is set, so it is the one the conversion reports for that width.
  conversion.SetWindowWidth(RoundToInt(units.ToHUWidth(conversion.GetWindowWidthLimited())));
  conversion.SetWindowLevel(RoundToInt(units.ToHU(conversion.GetWindowLevelUnlimited())));
}

void WindowFromDensity(const CHounsfieldUnits& units, CImageFilters& filters) {
  CDensityConversion& conversion = filters.m_densityConversion;
  // The reverse step, in the same order. With density = 2 x data - 1000 a stored width of 800
  // becomes 400 again.
  conversion.SetWindowWidth(RoundToInt(units.FromHUWidth(conversion.GetWindowWidthLimited())));
  conversion.SetWindowLevel(RoundToInt(units.FromHU(conversion.GetWindowLevelUnlimited())));
}

// The markup of the root element when it has the name, with the cursor into it; empty otherwise.
bool EnterRoot(CXmlDocument& doc, const std::wstring& strText, const wchar_t* lpszName) {
  // The tests run in this order so that the cursor is moved after the text is known to parse.
  // After false the cursor has no agreed place, and the callers give up.
  return doc.SetText(strText) && doc.IsValidDocument() && doc.FindElement(lpszName) && doc.IntoElement();
}

// The markup of the current element's first child of the name; empty when there is none.
std::wstring ChildMarkup(CXmlDocument& doc, const wchar_t* lpszName) {
  // The search goes forward from the cursor, so a caller must stand inside the parent and before
  // the child it wants.
  if (!doc.FindElement(lpszName)) return {};
  return doc.GetElementMarkup(doc.GetCurrentPos());
}

// The root element of a text, without what comes before it (declaration) or after.
std::wstring RootElementMarkup(const std::wstring& strText) {
  CXmlDocument doc;
  if (!doc.SetText(strText) || !doc.FindElement(nullptr)) return {};
  const int pos = doc.GetCurrentPos();
  // Element markup can include the line break that follows the element, so white space at the end
  // is cut off.
  std::wstring markup = doc.GetElementMarkup(pos);
  while (!markup.empty() && std::iswspace(markup.back())) markup.pop_back();
  return markup;
}

}  // namespace

// The folder names are set before the early return, so an unnamed list has them too.
CCustomFilterPresets::CCustomFilterPresets(const std::wstring& strName) : CCustomMenu(strName) {
  m_strFolderName = kElementName;
  m_strFolderValueName = L"strFilterPresetsFolder";
  if (strName.empty()) return;
  const std::wstring text = ReadXmlResource(strName);
  if (!text.empty()) Load(text);
}

BOOL CCustomFilterPresets::LoadFile(const std::wstring& strPath) {
  std::wstring text;
  if (strPath.empty() || !CXmlDocument::ReadTextFile(strPath, text)) return FALSE;
  return Load(text);
}

BOOL CCustomFilterPresets::Load(const std::wstring& strText) {
  CViewerGlobals& globals = ViewerGlobals();
  CXmlDocument doc;
  // Takes the parsed document from the globals when the text equals the last one, and otherwise
  // parses it and replaces both globals.
  ParseCached(globals.pFilterPresetsParsed, globals.strFilterPresetsParseText, strText, doc);
  if (!doc.IsValidDocument() || !doc.FindElement(nullptr)) return FALSE;
  doc.IntoElement();
  while (doc.FindElement(L"Filter")) {
    const int pos = doc.GetCurrentPos();
    const std::wstring version = doc.GetAttribute(pos, L"version");
    // A missing or non-numeric version reads as 0 and is skipped like any other number but 1. The
    // continue cannot loop forever, since FindElement has already moved past this element.
    if (std::wcstol(version.c_str(), nullptr, 10) != 1) continue;
    // The label is the decoded attribute, the value the raw markup: the label "A & B" goes with a
    // value that still holds "A &amp; B".
    AddItem(doc.GetAttribute(pos, L"name"), doc.GetElementMarkup(pos));
  }
  return TRUE;
}

BOOL CCustomFilterPresets::SaveFile(const std::wstring& strPath) {
  if (strPath.empty()) return FALSE;
  if (m_entries.empty()) {
    std::error_code ec;
    // The error_code overload does not throw on a file system error, and a file that is already
    // gone counts as no error.
    std::filesystem::remove(std::filesystem::path(plat::ToUtf8(strPath)), ec);
    return TRUE;
  }
  CXmlDocument doc;
  doc.AddElement(kElementName);
  // The root stays the current element, so the values become its children in list order.
  for (const CCustomMenuData<std::wstring>& entry : m_entries)
    doc.AddSubDocument(entry.value.c_str(), XML_ADD_AS_CHILD);
  return SaveXmlReplacing(doc, strPath) ? TRUE : FALSE;
}

void CCustomFilterPresets::SaveUserFile() {
  if (m_strResourceName.empty()) return;
  const std::wstring strPath = GetCustomDataFolderPath();
  if (!strPath.empty()) SaveFile(strPath);
}

// Parses one entry after another and returns the first match, so of two entries with the same uid
// the lower index wins. Entries that do not parse or have another root are passed over.
int CCustomFilterPresets::FindPreset(const std::wstring& strUid) const {
  if (strUid.empty()) return -1;
  for (int i = 0; i < GetSize(); ++i) {
    CXmlDocument doc;
    if (doc.SetText(GetAt(i).value) && doc.FindElement(L"Filter") &&
        doc.GetAttribute(doc.GetCurrentPos(), L"uid") == strUid)
      return i;
  }
  return -1;
}

BOOL CCustomFilterPresets::RenamePreset(int iIndex, const std::wstring& strName) {
  if (iIndex < 0 || iIndex >= GetSize() || strName.empty() || strName == GetAt(iIndex).strLabel) return FALSE;
  CCustomMenuData<std::wstring>& entry = ElementAt(iIndex);
  CXmlDocument doc;
  if (!doc.SetText(entry.value) || !doc.FindElement(L"Filter")) return FALSE;
  // The change is made in a separate document and the entry is written last, so a failure leaves
  // value and label as they were. Both change together because Load takes the label from this
  // attribute.
  if (!doc.SetAttribute(doc.GetCurrentPos(), L"name", strName.c_str())) return FALSE;
  entry.value = doc.GetText();
  entry.strLabel = strName;
  return TRUE;
}

std::wstring CCustomFilterPresets::BuildPresetXml(const CHounsfieldUnits& units, const std::wstring& strName,
                                                  CImageFilters* pSlice, CImageFilters* pRavo,
                                                  const std::wstring& strRavoName, CMultiVOI* pVois) {
  if (!pSlice && !pRavo && !pVois) return {};
  const bool bCalibrated = IsCalibrated(units);
  CXmlDocument doc;
  doc.AddElement(L"Filter");
  const int root = doc.GetCurrentPos();
  doc.SetAttribute(root, L"name", strName.c_str());
  doc.SetAttribute(root, L"version", L"1");
  doc.SetAttribute(root, L"uid", CreateGuidString().c_str());
  doc.IntoElement();
  // Writes the chain below the current element, so the part's element must be added just before.
  // The conversion changes the caller's chain.
  const auto addChain = [&](CImageFilters& filters) {
    if (bCalibrated) WindowToDensity(units, filters);
    doc.AddSubDocument(filters.WriteXML().c_str(), XML_ADD_AS_CHILD);
  };
  if (pSlice) {
    doc.AddElement(L"Slice");
    addChain(*pSlice);
  }
  if (pRavo) {
    doc.AddElement(L"Ravo");
    doc.SetAttribute(doc.GetCurrentPos(), L"type", strRavoName.c_str());
    addChain(*pRavo);
  }
  if (pVois && pVois->GetCount() > 0) {
    // After a chain the Ravo element is still current and takes the VOI set beside the FILTER.
    // Otherwise a new one is made without "type", which names a chain.
    if (!pRavo) doc.AddElement(L"Ravo");
    for (std::size_t i = 0; i < pVois->GetCount(); ++i) {
      CVOI2& voi = (*pVois)[i];
      if (bCalibrated) {
        voi.iWindowLevel = RoundToInt(units.ToHU(voi.iWindowLevel));
        voi.iWindowWidth = RoundToInt(units.ToHUWidth(voi.iWindowWidth));
      }
    }
    // An XML declaration may not stand inside an element, so just the root element of the set's
    // text is inserted.
    const std::wstring voiText = RootElementMarkup(plat::CodePageToWide(pVois->ToXmlText(), kAnsiCodePage));
    doc.AddSubDocument(voiText.c_str(), XML_ADD_AS_CHILD);
  }
  return doc.GetText();
}

BOOL CCustomFilterPresets::ApplyFilterNode(const std::wstring& strPart, const CHounsfieldUnits& units,
                                           CImageFilters& filters, std::wstring* pName) {
  CXmlDocument doc;
  if (!doc.SetText(strPart) || !doc.IsValidDocument()) return FALSE;
  if (!doc.FindElement(L"Slice")) {
    // The failed search for Slice may have moved the cursor; the search for Ravo has to start at
    // the top again.
    doc.SetPosition(0, 0, 0);
    if (!doc.FindElement(L"Ravo")) return FALSE;
  }
  const std::wstring strType = doc.GetAttribute(doc.GetCurrentPos(), L"type");
  doc.IntoElement();
  const std::wstring filter = ChildMarkup(doc, L"FILTER");
  if (filter.empty()) return FALSE;
  // Written once a FILTER is found, so the caller's string keeps its content on FALSE.
  if (pName) *pName = strType;
  filters.ReadXML(filter);
  WindowFromDensity(units, filters);
  return TRUE;
}

BOOL CCustomFilterPresets::ApplySlicePreset(const std::wstring& strPreset, const CHounsfieldUnits& units,
                                            CImageFilters& filters) {
  CXmlDocument doc;
  if (!EnterRoot(doc, strPreset, L"Filter")) return FALSE;
  // The part is cut out as a text of its own because ApplyFilterNode expects Slice or Ravo as the
  // root.
  const std::wstring slice = ChildMarkup(doc, L"Slice");
  return slice.empty() ? FALSE : ApplyFilterNode(slice, units, filters);
}

std::wstring CCustomFilterPresets::ApplyRavoFilter(const std::wstring& strPreset, const CHounsfieldUnits& units,
                                                   CImageFilters& filters) {
  CXmlDocument doc;
  if (!EnterRoot(doc, strPreset, L"Filter")) return {};
  const std::wstring ravo = ChildMarkup(doc, L"Ravo");
  std::wstring strName;
  if (ravo.empty() || !ApplyFilterNode(ravo, units, filters, &strName)) return {};
  return strName;
}

BOOL CCustomFilterPresets::ApplyRavoPreset(const std::wstring& strPreset, const CHounsfieldUnits& units,
                                           CMultiVOI& vois) {
  CXmlDocument doc;
  if (!EnterRoot(doc, strPreset, L"Filter") || !doc.FindElement(L"Ravo") || !doc.IntoElement()) return FALSE;
  const std::wstring markup = ChildMarkup(doc, L"CMultiVOI");
  if (markup.empty()) return FALSE;
  // The set is read from bytes, so the declared encoding must agree with the code page used for
  // the conversion.
  vois.ReadFromText("<?xml version='1.0' encoding='Shift_JIS' ?>\n" + plat::WideToCodePage(markup, kAnsiCodePage));
  for (std::size_t i = 0; i < vois.GetCount(); ++i) {
    CVOI2& voi = vois[i];
    // Stored values are whole numbers, so a round trip can shift them: with slope 0.5 a width of
    // 1001 is stored as 501 and comes back as 1002.
    voi.iWindowLevel = RoundToInt(units.FromHU(voi.iWindowLevel));
    voi.iWindowWidth = RoundToInt(units.FromHUWidth(voi.iWindowWidth));
  }
  return vois.GetCount() > 0 ? TRUE : FALSE;
}
