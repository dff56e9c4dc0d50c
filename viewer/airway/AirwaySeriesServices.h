// What the airway views' DICOM series commands need from outside the views, set by start-up: the
// reslice dialog, the expansion of the folder pattern, the host's reslice-for-DICOM request and
// two settings. An unset hook makes the command end with a message naming what is missing.
//   User-interface thread only.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "viewer/core/SeriesData.h"
#include "viewer/model/Attitude.h"

class CWnd;
class CSellanDoc;
class CPosBitmapWnd;

// The reslice dialog's input and, on OK, its choices.
struct CAirwaySeriesDialog {
  CWnd* pParent = nullptr;
  double dmmRange = 0;   // the largest extent offered (extent x range multiplier)
  double dmmExtent = 0;  // the volume's largest extent
  int nMode = 3;         // 0 folder and axes, 1 axes only, 2 folder only, 3 neither
  BOOL bX = FALSE, bY = FALSE, bZ = FALSE, bSeparate = FALSE;
  CPosBitmapWnd* pWndZ = nullptr;  // the windows of the select commands
  CPosBitmapWnd* pWndY = nullptr;
  CPosBitmapWnd* pWndX = nullptr;
  CZRKDResliceData data;  // the document's record; the dialog's on OK
};

// The request to the host: the series along the attitude's axes.
struct CAirwayDicomRequest {
  std::wstring strVolumeID;
  CAttitude attitude;
  std::pair<double, double> zLines{0, 0}, xLines{0, 0};  // line positions (mm) of the Z and X windows
  double dInterval = 0, dThickness = 0, dPitch = 1;
  BOOL bFoldersPrepared = FALSE;
  BOOL bOneSeries = TRUE;
  double dmmMaxFOV = 0;
  std::optional<CSeriesData> x, y, z;  // the records of the requested axes
  BOOL b512 = FALSE;
};

struct CAirwaySeriesServices {
  // Runs the dialog modally; true on OK.
  std::function<bool(CAirwaySeriesDialog&)> dialog;
  // The folder of a series: the pattern expanded for the document's patient, inside the base folder.
  std::function<std::wstring(CSellanDoc&, const std::wstring& strFormat, const std::wstring& strBaseFolder,
                             const std::wstring& strSuffix)>
      dicomFolder;
  // Hands the request to the host link.
  std::function<void(CSellanDoc&, const CAirwayDicomRequest&)> dicomRequest;
  // strDICOMFolderDateFormat of the settings and the DICOM range multiplier.
  std::wstring strFolderFormat = L"{PATIENT.ID}_%Y%m%d%H%M%S";
  double dRangeMultiplier = 1.0;
};

// The process's services (one set, as start-up installs them).
CAirwaySeriesServices& AirwaySeriesServices();
