/*
 * Builds the display text of an implant and tests whether the library file lists it. The test
 * walks the XML tree by manufacturer, system, product line and model, with FindMatching picking
 * the next fitting sibling at each level and IntoElement and LeaveElement moving between levels.
 */
#include "viewer/overlays/ImplantDisplayText.h"

#include "foundation/Xml/XmlDocument.h"
#include "platform/fs/FileSystem.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/overlays/ImplantLibraryFiles.h"
#include "viewer/overlays/ImplantOverlay.h"

namespace {

// Steps the cursor to the next sibling element of that name whose attribute has the value.
bool FindMatching(CXmlDocument& doc, const wchar_t* name, const wchar_t* attribute, const std::wstring& value) {
  // The search goes on from the cursor, so calling this again after a match gives the next match
  // and not the same one.
  while (doc.FindElement(name))
    if (doc.GetAttribute(doc.GetCurrentPos(), attribute) == value) return true;
  return false;
}

}  // namespace

std::wstring FormatImplantDisplayText(const CImplantOverlay* pImplant) {
  if (!pImplant) return {};
  if (pImplant->m_bCustom)
    return FormatCustomImplantText(pImplant->m_strModelName, pImplant->GetTotalLength(),
                                   pImplant->m_fmmEnossalDiameterUpper, pImplant->m_fmmEnossalDiameterLower);
  // Library texts show the upper diameter only, while the custom text above receives both.
  return FormatLibraryImplantText(pImplant->m_strManufacturer, pImplant->m_strProductLine, pImplant->m_strModelName,
                                  pImplant->GetTotalLength(), pImplant->m_fmmEnossalDiameterUpper);
}

bool IsInImplantLibrary(const CImplantOverlay& implant) {
  return IsInImplantLibrary(implant, CSellanDoc::GetImplantDatabasePath());
}

bool IsInImplantLibrary(const CImplantOverlay& implant, const std::wstring& strLibraryPath) {
  CXmlDocument doc;
  if (strLibraryPath.empty() || !plat::PathExists(strLibraryPath) || !doc.LoadFile(strLibraryPath) ||
      !doc.IsValidDocument())
    return false;
  doc.SetPosition(0, 0, 0);
  if (!doc.FindElement(L"ImplantDataList") || !doc.IntoElement()) return false;
  // Loops rather than single lookups, because a name can occur more than once: if two Manufacturer
  // elements have the same Company and the model is under the second, the outer loop still reaches
  // it.
  while (FindMatching(doc, L"Manufacturer", L"Company", implant.m_strManufacturer)) {
    doc.IntoElement();
    while (FindMatching(doc, L"System", L"Name", implant.m_strSystemType)) {
      doc.IntoElement();
      while (FindMatching(doc, L"ProductLine", L"Type", implant.m_strProductLine)) {
        doc.IntoElement();
        if (FindMatching(doc, L"ProductNumber", L"GUID", implant.m_strModelUID)) return true;
        // Returns to the parent level so that the loop condition can go on with the next sibling.
        doc.LeaveElement();
      }
      doc.LeaveElement();
    }
    doc.LeaveElement();
  }
  return false;
}
