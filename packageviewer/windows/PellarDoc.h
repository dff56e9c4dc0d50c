// CPellarDoc: the exported-data viewer's one document. Its construction loads the export folder of
// the application object behind a splash screen: the version-control file (version, acquisition date,
// patient texts), the comment file (acquisition texts, comment, rotation history, invert flags,
// slice interval), the X, Y and Z slices of the series folder's image archive with their histogram,
// and the display range of "series.dat"; m_bDataSetLoaded tells the outcome. Loads are serialised
// across processes by a named mutex. Every fault of the files fails the load (no exception leaves
// the constructor): an archive fault is reported with the archive, the entry and the cause, and the
// slices read so far are dropped. The document then keeps the state the views share: the image
// filter, the grey look-up table, the slice positions and the zoom. UI thread only.
#pragma once
#include <QImage>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "packageviewer/model/DataSetInfo.h"
#include "packageviewer/model/SliceBitmap.h"
#include "platform/ui/core/Document.h"
#include "viewer/model/OleDateTime.h"

class CWnd;

namespace pellar {

class CSplashScreenEx;

class CPellarDoc : public CDocument {
  DECLARE_DYNCREATE(CPellarDoc)

 public:
  // Update hints.
  enum : LPARAM { kHintPositions = 101, kHintImageProcessing = 102 };
  // Image filter bits and their commands.
  enum : UINT { kFilterSharpen = 1, kFilterEmboss = 2, kFilterShadow = 4 };
  enum : UINT { ID_IMAGE_SHARPEN = 32790, ID_IMAGE_EMBOSS = 32802, ID_IMAGE_SHADOW = 32792 };
  using SliceMap = std::map<std::wstring, std::unique_ptr<CSliceBitmap>>;

  // Loads the application's data folder (an empty folder when there is no application).
  CPellarDoc();
  // Loads the folder; for tests and tools that have no application object.
  explicit CPellarDoc(const std::wstring& strDataFolder);
  ~CPellarDoc() override;

  BOOL OnNewDocument() override;
  BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra) override;

  bool LoadDataSet(const std::wstring& strFolder, CWnd* pParent);
  // 1 version 1.2 or later, 0 older or none, -1 missing or unreadable; the "Attendant" text goes to
  // strAcquisition.
  int ReadVersionControl(const std::wstring& strPath, std::wstring& strAcquisition);
  // The first sub-folder whose name holds "Series", or empty.
  std::wstring FindSeriesFolder(const std::wstring& strFolder) const;
  // 1 done, 0 the archive cannot be opened or read (reported), -1 no archive.
  int LoadSliceArchive(const std::wstring& strSeriesFolder);
  // 1 on success, 0 when the file is missing, short, of another format or with a slope that is
  // not finite.
  int ReadSeriesFile(const std::wstring& strPath, int nFormat);

  void ApplyDisplayRange(bool bUpdate);
  void ResetDisplayRange(bool bUpdate);
  void RebuildLookUpTable();
  // The look-up table and the selected filter on the picture, per colour channel.
  void ApplyImageFilter(CSliceBitmap& image) const;
  // The same on a slice window's picture (RGB32; other formats are left alone).
  void ApplyImageFilter(QImage& image) const;
  void SetPositionRange(int nIndex, double dMinimum, double dMaximum);
  void SetPositions(double x, double y, double z);
  void CloseSplashScreen();
  CSplashScreenEx* GetSplashScreen() const { return m_pSplash; }

  void OnImageSharpen();
  void OnImageEmboss();
  void OnImageShadow();
  void OnUpdateImageSharpen(CCmdUI* pCmdUI);
  void OnUpdateImageEmboss(CCmdUI* pCmdUI);
  void OnUpdateImageShadow(CCmdUI* pCmdUI);

  double m_dVersion = 0;
  CSplashScreenEx* m_pSplash = nullptr;
  double m_dZoom = 0;
  double m_adPosition[3] = {0, 0, 0};
  std::pair<double, double> m_adPositionRange[3] = {};
  BOOL m_bHasDate = FALSE;
  BOOL m_bDataSetLoaded = FALSE;
  COleDateTime m_dtAcquisition;
  std::vector<std::pair<std::wstring, std::wstring>> m_patientInfo;
  CDataSetInfo m_info;
  double m_dSlope = 1.0;
  int m_nDataLevel = 128;
  int m_nGrayLevel = 128;
  UINT m_nFilter = 0;
  BYTE m_abyLut[256] = {};
  SliceMap m_mapSliceX;
  SliceMap m_mapSliceY;
  SliceMap m_mapSliceZ;

 private:
  void Load(const std::wstring& strFolder);
  void ToggleFilter(UINT nBit);
  void SetSplashText(const std::wstring& strText);
};

}  // namespace pellar
