#include "viewer/xyz/RavoCarverCollection.h"

#include <cwchar>

#include "foundation/Xml/XmlDocument.h"
#include "platform/text/NumberText.h"
#include "platform/ui/widgets/Cursor.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/xyz/RavoProxy.h"

namespace {

// The wait cursor for the duration of a synchronous engine call.
class CWaitCursorScope {
 public:
  CWaitCursorScope() : m_hWait(LoadCursor(nullptr, IDC_WAIT)), m_hPrevious(SetCursor(m_hWait)) {}
  ~CWaitCursorScope() {
    SetCursor(m_hPrevious);
    DestroyCursor(m_hWait);
  }
  CWaitCursorScope(const CWaitCursorScope&) = delete;
  CWaitCursorScope& operator=(const CWaitCursorScope&) = delete;

 private:
  HCURSOR m_hWait;
  HCURSOR m_hPrevious;
};

// The text of the element at the absolute path, or false when there is none.
bool ChildText(CXmlDocument& doc, const wchar_t* path, std::wstring& text) {
  if (!doc.FindElement(path)) return false;
  text = doc.GetNodeText(doc.GetCurrentPos());
  return true;
}

}  // namespace

std::wstring CRavoCarverData::WriteXML() const {
  CXmlDocument doc;
  doc.AddElement(L"RavoCarverData");
  doc.IntoElement();
  doc.AddElement(L"Vector", plat::FormatText(L"%.15f,%.15f,%.15f", Vector.x, Vector.y, Vector.z).c_str());
  doc.AddElement(L"DiameterMM", plat::FormatText(L"%g", DiameterMM).c_str());
  doc.AddElementInt(L"eSculptType", eSculptType);
  doc.LeaveElement();
  return doc.GetText();
}

void CRavoCarverData::ReadXML(const std::wstring& strText) {
  *this = CRavoCarverData();
  CXmlDocument doc;
  if (!doc.SetText(strText) || !doc.FindElement(L"RavoCarverData")) return;
  std::wstring text;
  if (ChildText(doc, L"/RavoCarverData/Vector", text)) {
    // Split at ",", missing parts count as "0".
    double values[3] = {0, 0, 0};
    std::size_t start = 0;
    for (int i = 0; i < 3 && start <= text.size(); ++i) {
      const std::size_t comma = text.find(L',', start);
      values[i] = plat::ParseDouble(text.substr(start, comma == std::wstring::npos ? std::wstring::npos : comma - start));
      if (comma == std::wstring::npos) break;
      start = comma + 1;
    }
    Vector = CVector3D<double>(values[0], values[1], values[2]);
  }
  if (ChildText(doc, L"/RavoCarverData/DiameterMM", text)) DiameterMM = plat::ParseDouble(text);
  if (ChildText(doc, L"/RavoCarverData/eSculptType", text))
    eSculptType = static_cast<int>(std::wcstol(text.c_str(), nullptr, 10));
}

void CRavoCarverCollection::Sculpt(const CRavoCarverData& record) const {
  if (IRavoProxy* pProxy = GetRavoProxy(m_pDoc)) {
    CWaitCursorScope wait;
    pProxy->SculptVolume(record.Vector, record.DiameterMM / 2, record.eSculptType);
  }
}

void CRavoCarverCollection::UpdateViews() const {
  if (m_pDoc) m_pDoc->UpdateAllViews(nullptr, kSculptHints, nullptr);
}

void CRavoCarverCollection::AddSculpt(const CRavoCarverData& record, bool bUpdateViews) {
  m_records.push_back(record);
  Sculpt(record);
  if (bUpdateViews) UpdateViews();
  if (m_pDoc) m_pDoc->SetModifiedFlag(TRUE);
}

void CRavoCarverCollection::UndoLastSculpt(bool bUpdateViews) {
  if (m_records.empty()) return;
  m_records.pop_back();
  if (IRavoProxy* pProxy = GetRavoProxy(m_pDoc)) pProxy->UndoSculptVolume(FALSE);
  if (bUpdateViews) UpdateViews();
  if (m_pDoc) m_pDoc->SetModifiedFlag(TRUE);
}

void CRavoCarverCollection::ResetSculpting(bool bUpdateViews) {
  if (m_records.empty()) return;
  if (IRavoProxy* pProxy = GetRavoProxy(m_pDoc)) pProxy->UndoSculptVolume(TRUE);
  m_records.clear();
  if (bUpdateViews) UpdateViews();
}

std::wstring CRavoCarverCollection::WriteXML() const {
  if (m_records.empty()) return std::wstring();
  CXmlDocument doc;
  doc.AddElement(L"RAVO_CARVER_SERIES");
  for (const CRavoCarverData& record : m_records) doc.AddSubDocument(record.WriteXML().c_str(), XML_ADD_AS_CHILD);
  return doc.GetText();
}

void CRavoCarverCollection::ReadXML(const std::wstring& strText) {
  ResetSculpting(true);
  CXmlDocument doc;
  if (doc.SetText(strText) && doc.FindElement(L"RAVO_CARVER_SERIES")) {
    doc.IntoElement();
    while (doc.FindElement(nullptr)) {
      CRavoCarverData record;
      record.ReadXML(doc.GetElementMarkup(doc.GetCurrentPos()));
      m_records.push_back(record);
    }
  }
  for (const CRavoCarverData& record : m_records) Sculpt(record);
}
