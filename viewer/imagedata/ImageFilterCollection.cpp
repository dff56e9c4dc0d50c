/*
 * Owns the filter chains and searches them by key in a plain list, whose order also fixes the
 * order of the written XML. Views are borrowed pointers kept both here and in each chain, so a
 * view must be unregistered before it is destroyed. Update messages go through the current chain
 * when there is one, and straight to the registered views otherwise. Loading from the registry or
 * XML changes the existing chains and never adds one.
 */
#include "viewer/imagedata/ImageFilterCollection.h"

#include <memory>

#include "foundation/Xml/XmlDocument.h"
#include "viewer/core/ImageFilterSetNames.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/imagedata/FilterLibrary.h"

CImageFilterCollection::CImageFilterCollection() {
  // Eleven names, three of them the XYZ chain's: nine chains.
  const wchar_t* const kKeys[] = {
      XYZ_IMAGE_FILTERS,           XYZ_IMAGE_FILTERS,          XYZ_IMAGE_FILTERS,
      PANORAMA_IMAGE_FILTERS,      CROSS_SECTION_IMAGE_FILTERS, TMJ1_PANORAMA_IMAGE_FILTERS,
      TMJ1_CROSS_SECTION_IMAGE_FILTERS, TMJ2_PANORAMA_IMAGE_FILTERS, TMJ2_CROSS_SECTION_IMAGE_FILTERS,
      RAVO_MIPS_IMAGE_FILTERS,     RAVO_RAYSUM_IMAGE_FILTERS,
  };
  // The Lookup test skips the repeated XYZ key, so the eleven names leave nine chains.
  for (const wchar_t* key : kKeys)
    if (!Lookup(key)) m_chains.emplace_back(key, std::make_unique<CImageFilters>(FALSE));
  // These lookups cannot give null, because the loop above has just added both keys.
  Lookup(RAVO_MIPS_IMAGE_FILTERS)->EnableFilters(FALSE);
  Lookup(RAVO_RAYSUM_IMAGE_FILTERS)->EnableFilters(FALSE);
  m_pCurrent = Lookup(XYZ_IMAGE_FILTERS);
}

CImageFilters* CImageFilterCollection::Lookup(const std::wstring& strKey) const {
  for (const auto& [key, pChain] : m_chains)
    if (key == strKey) return pChain.get();
  return nullptr;
}

void CImageFilterCollection::RemoveAll() {
  m_chains.clear();
  // The chain it pointed to was destroyed by the clear.
  m_pCurrent = nullptr;
}

void CImageFilterCollection::RegisterView(IImageFilterView* pView) {
  m_views.push_back(pView);
  // Reaches the chains that exist at this moment; after RemoveAll a view is kept in m_views alone.
  for (const auto& entry : m_chains) entry.second->AddView(pView);
}

void CImageFilterCollection::UnregisterView(IImageFilterView* pView) {
  // Takes out every entry of the view, even if it was registered more than once.
  std::erase(m_views, pView);
  for (const auto& entry : m_chains) entry.second->RemoveView(pView);
}

void CImageFilterCollection::SelectFilters(CImageFilters* pFilters, BOOL bNotify) {
  m_pCurrent = pFilters;
  // Sent to hidden views too, and also when the selection is now null, which SelectByName produces
  // for an unknown key.
  if (bNotify)
    for (IImageFilterView* pView : m_views) pView->SendMessage(WMU_UPDATE, 0, kFilterUpdateAll);
}

void CImageFilterCollection::SelectByName(const std::wstring& strKey, BOOL bNotify) {
  SelectFilters(Lookup(strKey), bNotify);
}

std::wstring CImageFilterCollection::FindKey(const CImageFilters* pFilters) const {
  for (const auto& [key, pChain] : m_chains)
    if (pChain.get() == pFilters) return key;
  return {};
}

void CImageFilterCollection::SendUpdateToViews(LPARAM lHint, BOOL bAll) const {
  // The current chain does the sending itself; the loop below serves the case where none is
  // selected.
  if (m_pCurrent) return m_pCurrent->SendUpdateToViews(lHint, bAll);
  for (IImageFilterView* pView : m_views)
    if (bAll || pView->IsWindowVisible()) pView->SendMessage(WMU_UPDATE, 0, lHint);
}

void CImageFilterCollection::NotifyViews(BOOL bAll) const {
  SendUpdateToViews(bAll ? kFilterUpdateAll : kFilterUpdateVisible, bAll);
}

void CImageFilterCollection::ResetAll() {
  for (const auto& entry : m_chains) entry.second->ResetFilters();
}

void CImageFilterCollection::CopyToAll(const CImageFilters& filters) {
  // A copy first: the source may be one of the chains.
  const CImageFilters source(filters);
  for (const auto& entry : m_chains) {
    CImageFilters& chain = *entry.second;
    // Read before the copy, so the chain's own state decides and not that of the source. A chain
    // whose filters were disabled, such as the two volume-rendering ones at first, stays disabled
    // after taking over the settings.
    const BOOL bKeep = IsFilterLibraryAvailable() && chain.AreFiltersEnabled() ? TRUE : FALSE;
    chain.CopyFrom(source);
    chain.EnableFilters(bKeep);
  }
}

void CImageFilterCollection::CopyToAll(const std::wstring& strKey) {
  if (const CImageFilters* pChain = Lookup(strKey)) CopyToAll(*pChain);
}

void CImageFilterCollection::LoadRegistrySettings(plat::HKEY hRoot, const std::wstring& strBaseKey) {
  // Trailing backslashes are dropped so that the join below puts exactly one between base and
  // chain key: "A\" and "A" both lead to "A\" plus the key.
  std::wstring base = strBaseKey;
  while (!base.empty() && base.back() == L'\\') base.pop_back();
  for (const auto& [key, pChain] : m_chains) pChain->LoadRegistrySettings(hRoot, base + L"\\" + key);
}

std::wstring CImageFilterCollection::WriteXML() const {
  if (m_chains.empty()) return {};
  CXmlDocument doc;
  doc.AddElement(L"IMAGE_FILTER_SERIES");
  for (const auto& [key, pChain] : m_chains) {
    // Each chain gets its own small document, which carries the key and version attributes around
    // the chain's element and is then added as a child of the series.
    CXmlDocument filter;
    filter.AddElement(L"ImageFilter");
    filter.SetAttribute(filter.GetCurrentPos(), L"key", key.c_str());
    filter.SetAttribute(filter.GetCurrentPos(), L"version", L"1");
    filter.AddSubDocument(pChain->WriteXML().c_str(), XML_ADD_AS_CHILD);
    doc.AddSubDocument(filter.GetText().c_str(), XML_ADD_AS_CHILD);
  }
  return doc.GetText();
}

// Chains that the text does not mention keep their settings, and if a key occurs twice, both
// elements are read into the same chain in turn.
void CImageFilterCollection::ReadXML(const std::wstring& strText) {
  CViewerGlobals& globals = ViewerGlobals();
  CXmlDocument doc;
  ParseCached(globals.pFilterSeriesParsed, globals.strFilterSeriesParseText, strText, doc);
  if (!doc.FindElement(L"IMAGE_FILTER_SERIES")) return;
  doc.IntoElement();
  while (doc.FindElement(L"ImageFilter")) {
    const int pos = doc.GetCurrentPos();
    CImageFilters* pChain = Lookup(doc.GetAttribute(pos, L"key"));
    // Nothing has been entered yet, so the search simply goes on with the next sibling after an
    // unknown key.
    if (!pChain) continue;
    const int parent = doc.GetParentPos();
    if (doc.IntoElement() && doc.FindElement(nullptr)) pChain->ReadXML(doc.GetElementMarkup(doc.GetCurrentPos()));
    // Reading the chain moved the position into the ImageFilter element. Without stepping back
    // out, the loop would search among its children and miss the remaining filters.
    doc.SetPosition(parent, pos, 0);
  }
}
