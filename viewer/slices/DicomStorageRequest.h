// What the frames' DICOM storage commands ask the storage dialog: the dialog mode (0 folder and
// choices, 1 choices only, 2 folder only, 3 neither), the panes chosen, the folder and comments.
// The folder is kept in HKCU Settings strDICOMExportFolder (read with environment variables
// expanded, without a length limit).
#pragma once
#include <string>

struct CDicomStorageRequest {
  int nMode = 0;
  bool bAxial = false, bPanorama = false, bCrossSections = false;
  std::wstring strFolder;
  std::wstring strComments;
};

std::wstring ReadDicomExportFolder();
void SaveDicomExportFolder(const std::wstring& strFolder);
