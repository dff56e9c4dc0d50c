// What the XYZ view's hand-overs share with the program: the reslice dialog of the DICOM series
// (installed by the program; without it the series commands report that it is missing) and the
// raw bytes of a composite for a DICOM snapshot.
#pragma once
#include <QImage>
#include <vector>
#include <functional>
#include <string>

#include "platform/wintypes.h"
#include "viewer/core/SeriesData.h"

class CWnd;

// One run of the reslice dialog for a DICOM series. In: the dialog mode (0 save with a choice of
// directions, 1 store with a choice, 2 save one direction, 3 store one direction), the widths, the
// offered directions, the thickness to preselect (-1: none) and the document's series record. Out,
// on OK: the chosen directions, the separate flag, whether the extended range is asked for and the
// series record with its folder.
struct XYZResliceRequest {
  int iMode = 2;
  double dMaxWidthMM = 0, dInitialWidthMM = 0;
  BOOL bX = FALSE, bY = FALSE, bZ = FALSE, bSeparate = FALSE;
  BOOL bOfferAll = FALSE;  // all three directions offered (Select)
  BOOL bExtendedRange = FALSE;
  double dPreselectThickness = -1.0;
  CZRKDResliceData series;
  CWnd* apwndPreview[3] = {nullptr, nullptr, nullptr};  // Z, Y, X windows for the dialog's preview
};
// Runs the dialog over the parent; true on OK.
using XYZResliceDialogHook = std::function<bool(CWnd* pParent, XYZResliceRequest& request)>;
void SetXYZResliceDialogHook(XYZResliceDialogHook hook);

// The composite's pixels top row first: 32-bit BGRA with bColour, else one grey byte per pixel,
// trunc(0.2989 R + 0.587 G + 0.114 B). An error text, empty on success.
std::wstring XYZCompositeRawBytes(const QImage& image, bool bColour, std::string& bytes);

// One arch curve's pictures for the layout thumbnails: its panorama, the shown cross-sections
// (numbers ascending, each with its picture; a null picture stays black), the current section, the
// cross-section interval (mm), millimetres per voxel of the panorama, the reversed order, the tick
// style of the panorama window's lines, and the current-section and section colours.
struct CSlnrThumbnailCurve {
  QImage panorama;
  std::vector<int> sections;
  std::vector<QImage> sectionImages;
  int iCurrent = -1;
  double dIntervalMM = 1.0, dMMPerVoxel = 1.0;
  bool bReversed = false, bTicks = false;
  QRgb crCurrent = 0xFF00FF00, crSection = 0xFF00FFFF;
};
// The SLNR layout thumbnail: axial top left, panorama beside it (centred in the rest of the width)
// with one line per shown section, the cross-sections in a row below, each framed top and bottom.
// Null without a panorama or a cross-section picture.
QImage DrawSellanThumbnail(const QImage& axial, const CSlnrThumbnailCurve& curve);
// The dual (TMJ) layout thumbnail: panorama 1 left, the axial picture in the middle, panorama 2
// right (each enlarged to the larger panorama width and the top band, lines following the enlarged
// picture), the two rows of cross-sections below, scaled down when too wide.
QImage DrawDualSlnrThumbnail(const QImage& axial, const CSlnrThumbnailCurve& curve1, const CSlnrThumbnailCurve& curve2);
