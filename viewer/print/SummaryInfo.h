// The summary information of a print template: the property set in the stream "\x05SummaryInfo1"
// of the template's root storage, and its summary-information section (FMTID
// F29F85E0-4FF9-1068-AB91-08002B27B3D9). Comments are property 6 (one-byte text of the thread's
// code page); the creation and last-save times are properties 12 and 13 (file times), shown as the
// local date alone in the user's locale without the user's overrides; a missing or zero time gives
// an empty text. A set without that section gives empty texts. User-interface thread.
#pragma once
#include <string>

#include "viewer/print/PropertySet.h"

// The published summary-information format id and the property ids the template dialog shows.
extern const FMTID FMTID_SummaryInformation;
constexpr std::uint32_t PIDSI_COMMENTS = 6;
constexpr std::uint32_t PIDSI_CREATE_DTM = 12;
constexpr std::uint32_t PIDSI_LASTSAVE_DTM = 13;

// The stream of the summary property set in a template's root storage.
inline constexpr wchar_t kSummaryStreamName[] = L"\x05SummaryInfo1";

class CSummaryInfo : public CObject {
 public:
  // False without a storage, when the stream is missing or its set cannot be read.
  bool ReadFromStorage(const plat::storage::CCompoundFile* pStorage);
  std::wstring GetComments() const;
  std::wstring GetCreateDate() const;
  std::wstring GetLastSaveDate() const;

  const CPropertySet& GetPropertySet() const { return m_propertySet; }
  const CPropertySection* GetSummarySection() const { return m_pSummarySection; }

 private:
  std::wstring GetDate(std::uint32_t dwPropID) const;
  CPropertySet m_propertySet;
  const CPropertySection* m_pSummarySection = nullptr;
};

// A file time (100 ns steps since 1601 UTC) as the local date alone, in the short format of the
// user's locale without the user's overrides; empty for 0.
std::wstring FormatFileTimeDate(std::uint64_t fileTime);
