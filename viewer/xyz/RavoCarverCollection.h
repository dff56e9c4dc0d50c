// CRavoCarverCollection: the document's sculpts (CRavoCarverData, viewer/model/CarveList.h), oldest first, exactly those the engine has applied since the last undo-all.
// Every change goes to the engine at once (SculptVolume / UndoSculptVolume, whose results are not
// examined: the list changes either way); undo and reset of an empty list call nothing.
//   XML: RAVO_CARVER_SERIES with one RavoCarverData per record (children Vector "%.15f,%.15f,%.15f",
// DiameterMM "%g", eSculptType); an empty list writes an empty text. ReadXML undoes the engine's
// sculpts, replaces the list and replays it oldest first without marking the document modified.
//   Numbers are written and read in the C locale. User-interface thread only.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "platform/wintypes.h"
#include "viewer/model/CarveList.h"

class CSellanDoc;

class CRavoCarverCollection : public ICarveList {
 public:
  // The document whose engine, modified flag and views the operations use (may be null in tests
  // that only read and write text).
  explicit CRavoCarverCollection(CSellanDoc* pDoc) : m_pDoc(pDoc) {}
  ~CRavoCarverCollection() override = default;
  CRavoCarverCollection(const CRavoCarverCollection&) = delete;
  CRavoCarverCollection& operator=(const CRavoCarverCollection&) = delete;

  void AddSculpt(const CRavoCarverData& record, bool bUpdateViews);
  // The image window's sculpt: appended and sculpted with the views updated; without bSculpt only
  // appended.
  void AddSculpt(const CRavoCarverData& record, BOOL bSculpt) override;
  void UndoLastSculpt(bool bUpdateViews);
  void ResetSculpting(bool bUpdateViews);
  virtual std::wstring WriteXML() const;
  virtual void ReadXML(const std::wstring& strText);

  std::size_t GetCount() const { return m_records.size(); }
  bool IsEmpty() const { return m_records.empty(); }
  const CRavoCarverData& GetAt(std::size_t i) const { return m_records.at(i); }

  // REGENERATE and the eight lowest hints.
  static constexpr LPARAM kSculptHints = 0x200FF;

 private:
  void Sculpt(const CRavoCarverData& record) const;
  void UpdateViews() const;

  CSellanDoc* m_pDoc;
  std::vector<CRavoCarverData> m_records;
};
