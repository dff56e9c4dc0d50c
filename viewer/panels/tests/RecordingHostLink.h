// A stand-alone host link that records what the panels hand to the host: exports, reslice orders
// and DICOM image lists; the database answers as told.
#pragma once
#include <string>
#include <vector>

#include "viewer/core/SeriesData.h"
#include "viewer/document/DocumentLinks.h"

namespace paneltest {

struct HostRecord {
  std::vector<CDatasetMap> exports;
  struct Reslice {
    std::wstring strVolumeID;
    CSeriesData series;
  };
  std::vector<Reslice> reslices;
  struct Dicom {
    std::vector<std::wstring> images;
    BOOL bToDisk;
    std::wstring strFolder, strComments;
  };
  std::vector<Dicom> dicom;
  BOOL bDatabase = FALSE;
};

class CRecordingHostLink : public CStandAloneHostLink {
 public:
  explicit CRecordingHostLink(HostRecord& record) : m_record(record) {}
  BOOL IsDatabaseAvailable() const override { return m_record.bDatabase; }
  void FireExportRequest(const CDatasetMap& datasets) override { m_record.exports.push_back(datasets); }
  void FireResliceVolumeRequest(const std::wstring& strVolumeID, CAttitude, const CSeriesData& series) override {
    m_record.reslices.push_back({strVolumeID, series});
  }
  void FireImagesSavedForDICOM(const std::vector<std::wstring>& images, const std::wstring&, const std::wstring&,
                               BOOL bWriteToHDD, const std::wstring& strFolder, const std::wstring& strComments) override {
    m_record.dicom.push_back({images, bWriteToHDD, strFolder, strComments});
  }

 private:
  HostRecord& m_record;
};

}  // namespace paneltest
