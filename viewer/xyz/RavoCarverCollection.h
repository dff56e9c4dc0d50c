// CRavoCarverData: one sculpt, a sphere of DiameterMM around Vector (mm from the volume's corner)
// removed from the volume rendering with the engine's sculpt type. CRavoCarverCollection: the
// document's sculpts, oldest first, exactly those the engine has applied since the last undo-all.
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

#include "geometry/Vector3D.h"
#include "platform/wintypes.h"

class CSellanDoc;

class CRavoCarverData {
 public:
  CRavoCarverData() = default;
  CRavoCarverData(const CVector3D<double>& point, double dDiameterMM, int iSculptType)
      : Vector(point), DiameterMM(dDiameterMM), eSculptType(iSculptType) {}
  virtual ~CRavoCarverData() = default;
  CRavoCarverData(const CRavoCarverData&) = default;
  CRavoCarverData& operator=(const CRavoCarverData&) = default;

  virtual std::wstring WriteXML() const;
  // Resets to the defaults, then reads the children of a RavoCarverData element in any order.
  virtual void ReadXML(const std::wstring& strText);

  CVector3D<double> Vector{0, 0, 0};
  double DiameterMM = 0;
  int eSculptType = 1;
};

class CRavoCarverCollection {
 public:
  // The document whose engine, modified flag and views the operations use (may be null in tests
  // that only read and write text).
  explicit CRavoCarverCollection(CSellanDoc* pDoc) : m_pDoc(pDoc) {}
  virtual ~CRavoCarverCollection() = default;
  CRavoCarverCollection(const CRavoCarverCollection&) = delete;
  CRavoCarverCollection& operator=(const CRavoCarverCollection&) = delete;

  void AddSculpt(const CRavoCarverData& record, bool bUpdateViews);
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
