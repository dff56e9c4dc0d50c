// Partners of the document's view services and filter presets whose classes live with other
// subsystems, as interfaces the program's classes implement and tests fake:
// - IFilterPresetAppliers: the appliers of the three parts of one filter preset text, each given
//   the density calibration: the slice part into a chain (FALSE when the preset has none that
//   applies), the volume-rendering chain part into a chain (the key of the chain it names, empty
//   when the part is absent) and the VOI part into a set (TRUE when the preset holds one).
// - IInformationReadout: the information view ("CInformationView" among the document's views):
//   whether its window exists, and its density and cursor read-outs; the extra argument is passed
//   through as the caller gives it.
// - IXYZViewLayout: the XYZ view ("CXYZView"): its client size, and the layout of its slice
//   windows and 3D window for a client size.
// - IAxialDisplayModeView: an axial view registered with an arch curve, put by the viewing-state
//   reader into its display mode (1 without a curve, 3 the main curve, 4 a joint curve).
// - ICanSaveView: a view whose images can be saved only when it is not in the middle of an edit.
// - IImageWindowsView: a view whose image windows carry an inactive mark; the document enables
//   them (clears the mark) once a data set has been applied.
// - IObjectWindowsView: a view whose image windows draw the document's objects; after every hint
//   that says an object was added, changed, selected, hidden or removed, the document has them draw
//   again (whichever view's OnUpdate ran or did not).
// - IReportBitmapView: the XYZ view's pictures of the layouts for a saved state's thumbnail (null
//   images when it cannot give one).
// - IDataSetDialogs: the Save Data Set dialog (the proposed name in, the entry name out: the typed
//   name and the local time of OK) and the Open Data Set dialog; each answers whether the user
//   chose OK.
// - ILegacyRavoStateImport: the older renderer's state importer: converts the entry of a status id
//   in a folder's "Ravo.xml" into a DV_STATUS text of data version 9 (empty when it cannot). The
//   document makes one per read with the factory it was given (none: nothing is imported).
// UI thread only.
#pragma once
#include <cstdint>
#include <string>

#include <QImage>

#include "platform/wintypes.h"
#include "viewer/model/VectorText.h"

class CHounsfieldUnits;
class CImageFilters;
class CMultiVOI;

class IFilterPresetAppliers {
 public:
  virtual ~IFilterPresetAppliers() = default;
  virtual BOOL ApplySlicePreset(const std::wstring& strPreset, const CHounsfieldUnits& units,
                                CImageFilters& filters) = 0;
  virtual std::wstring ApplyRavoFilter(const std::wstring& strPreset, const CHounsfieldUnits& units,
                                       CImageFilters& filters) = 0;
  virtual BOOL ApplyRavoPreset(const std::wstring& strPreset, const CHounsfieldUnits& units, CMultiVOI& vois) = 0;
};

class IInformationReadout {
 public:
  virtual ~IInformationReadout() = default;
  virtual BOOL HasReadoutWindow() const = 0;
  virtual void SetDensityValue(double dValue, std::intptr_t extra) = 0;
  virtual void SetCursorPosition(const C3DVectorD& point, std::intptr_t extra) = 0;
};

class IXYZViewLayout {
 public:
  virtual ~IXYZViewLayout() = default;
  virtual void GetClientSize(int& cx, int& cy) const = 0;
  virtual void LayoutWindows(int cx, int cy) = 0;
};

class IAxialDisplayModeView {
 public:
  virtual ~IAxialDisplayModeView() = default;
  virtual void SetDisplayMode(int iMode) = 0;
};

// What the importer is made with: the volume centre in voxels (half the dimensions), the voxel
// size along z, the volume-rendering image data's state text and the legacy angle in degrees.
struct LegacyRavoImportInputs {
  C3DVectorD v3dVolumeCenter;
  double dVoxelSizeZ = 1.0;
  std::wstring strRavoImageData;
  double dLegacyAngleDegrees = 0.0;
};

class ILegacyRavoStateImport {
 public:
  virtual ~ILegacyRavoStateImport() = default;
  virtual std::wstring ConvertFile(const std::wstring& strFolder, const std::wstring& strStatusID) = 0;
};

class ICanSaveView {
 public:
  virtual ~ICanSaveView() = default;
  virtual BOOL CanSaveImage() const = 0;
};

class IImageWindowsView {
 public:
  virtual ~IImageWindowsView() = default;
  virtual void EnableImageWindows(BOOL bEnable) = 0;
};

class IObjectWindowsView {
 public:
  virtual ~IObjectWindowsView() = default;
  virtual void RedrawObjectWindows() = 0;
};

class IReportBitmapView {
 public:
  virtual ~IReportBitmapView() = default;
  virtual QImage GetXYZViewBitmap() = 0;
  virtual QImage GetSellanViewBitmap() = 0;
  virtual QImage GetDualSLNRViewBitmap() = 0;
};

struct OpenDataSetRequest {
  std::wstring strFolder, strDataSetID;  // in and out
  std::wstring strStatusID;              // out
  BOOL bShowFolderTree = FALSE, bShowBackButton = TRUE;
};

class IDataSetDialogs {
 public:
  virtual ~IDataSetDialogs() = default;
  virtual bool AskDataSetName(const std::wstring& strProposed, std::wstring& strName) = 0;
  virtual bool OpenDataSet(OpenDataSetRequest& request) = 0;
};
