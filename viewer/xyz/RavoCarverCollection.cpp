/*
 * Keeps the list of sculpting steps and applies them to the volume through the proxy. The list and
 * the volume have to stay in step, so undo and reset change both, and reading a saved list replays
 * it. Without a proxy the list is still kept.
 */
#include "viewer/xyz/RavoCarverCollection.h"

#include "foundation/Xml/XmlDocument.h"
#include "platform/text/NumberText.h"
#include "platform/ui/widgets/Cursor.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/xyz/RavoProxy.h"

void CRavoCarverCollection::Sculpt(const CRavoCarverData& record) const {
  if (IRavoProxy* pProxy = GetRavoProxy(m_pDoc)) {
    CWaitCursor wait;
    // The record holds a diameter, the proxy takes a radius.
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

// The argument's type picks the overload: true or false (bool) decides about the view update, TRUE
// or FALSE (BOOL) about sculpting at all.
void CRavoCarverCollection::AddSculpt(const CRavoCarverData& record, BOOL bSculpt) {
  if (bSculpt)
    AddSculpt(record, true);
  else
    m_records.push_back(record);
}

void CRavoCarverCollection::UndoLastSculpt(bool bUpdateViews) {
  if (m_records.empty()) return;
  m_records.pop_back();
  // FALSE takes back the last step; ResetSculpting passes TRUE for the whole.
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
  // Undoes the present steps first, so the new ones are cut from the unsculpted volume.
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
