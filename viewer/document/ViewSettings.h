// The program's settings that the slice views read, taken from the program's settings record when
// the document loads its settings. The defaults are the views' own.
#pragma once
#include "platform/wintypes.h"

struct CViewSettings {
  int iBinningLow = 2;  // binning of the preview requests
  int ivxSliceDepthAxial = 1;
  BOOL bAutoLockAttitudeWhenSplineExists = TRUE;
  DWORD dwMeasureCursorID = 0;
  DWORD dwDrawCursorID = 0;
  int eCursorViewStyle = 2;
  int iBitDepthForDICOM = 8;
  BOOL bColorDICOM = FALSE;
  int iMaximumDragAndDropImages = 100;
  BOOL bCrossSectionScrollToPosition = TRUE;
  BOOL bAllowChangeRootFolder = FALSE;  // the debug switch of the File menu's Open
  BOOL bEnable3DDrawingOnPlanes = FALSE;
  BOOL bDrawArrowFromTail = TRUE;
  double dWindowSharpness = 0.1;  // 0 to 1
};
