// CImageFilterCollection: the document's named image-filter chains, one per kind of image view
// (ImageFilterSetNames.h), in a fixed order: the seven slice chains with their filters enabled, then
// the two volume-rendering chains ("RavoMIPSImageFilters", "RavoRaySumImageFilters") with their
// filters disabled. One chain is current (the one the filter panels edit; "XYZImageFilters" at
// first, or none); registered windows (the panels) are told when it changes. IMAGE_FILTER_SERIES
// is written in the chains' order and read by key; the text read last is parsed once
// (ViewerGlobals). User-interface thread only.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "viewer/imagedata/ImageFilters.h"

class CImageFilterCollection {
 public:
  CImageFilterCollection();
  CImageFilterCollection(const CImageFilterCollection&) = delete;
  CImageFilterCollection& operator=(const CImageFilterCollection&) = delete;

  // The chain of the key, or null.
  CImageFilters* Lookup(const std::wstring& strKey) const;
  std::size_t GetCount() const { return m_chains.size(); }
  const std::wstring& GetKeyAt(std::size_t i) const { return m_chains[i].first; }
  CImageFilters* GetAt(std::size_t i) const { return m_chains[i].second.get(); }
  // Removes every chain (the current one with them).
  void RemoveAll();

  // A window told of every chain's changes and of the current chain's change; UnregisterView
  // takes it off the collection and every chain.
  void RegisterView(IImageFilterView* pView);
  void UnregisterView(IImageFilterView* pView);
  void SelectFilters(CImageFilters* pFilters, BOOL bNotify);
  void SelectByName(const std::wstring& strKey, BOOL bNotify);
  CImageFilters* GetCurrent() const { return m_pCurrent; }
  // The key of the chain, or the empty text.
  std::wstring FindKey(const CImageFilters* pFilters) const;
  void NotifyViews(BOOL bAll) const;
  void SendUpdateToViews(LPARAM lHint, BOOL bAll) const;
  void ResetAll();
  // Copies the chain into every chain; each keeps its filters only while the library is there and
  // its own filters were enabled.
  void CopyToAll(const CImageFilters& filters);
  void CopyToAll(const std::wstring& strKey);
  // Each chain's presets from root\base key\<chain key>.
  void LoadRegistrySettings(plat::HKEY hRoot, const std::wstring& strBaseKey);
  void ReadXML(const std::wstring& strText);
  // Empty for no chains.
  std::wstring WriteXML() const;

 private:
  std::vector<std::pair<std::wstring, std::unique_ptr<CImageFilters>>> m_chains;
  std::vector<IImageFilterView*> m_views;
  CImageFilters* m_pCurrent = nullptr;
};
