// The slice views take the document's view settings (loaded from the program's settings record)
// into their own records when they are first updated and again after the document set them anew
// (a load through the host, an edit in the settings pane); the quick-save name, the host link's operation and whether another
// data set may be opened (the volume hierarchy is shown) come from the document itself.
#pragma once
#include <string>

#include "viewer/document/SellanDoc.h"

template <class Settings>
void TakeDocumentSettings(CSellanDoc& doc, Settings& s) {
  const CViewSettings& v = doc.GetViewSettings();
  s.bOpenPermitted = doc.m_bShowVolumeHierarchy;
  s.bAllowChangeRootFolder = v.bAllowChangeRootFolder;
  s.strQuickSave = doc.m_strQuickStateSaveName;
  const IFrameHostLink* pHost = doc.GetHostLink();
  s.bStandAlone = pHost && pHost->IsStandAlone() ? TRUE : FALSE;
  s.iBitDepthForDICOM = v.iBitDepthForDICOM;
  s.bColorDICOM = v.bColorDICOM;
  if constexpr (requires { s.iBinningLow; }) s.iBinningLow = v.iBinningLow;
  if constexpr (requires { s.dwMeasureCursorID; }) {
    s.dwMeasureCursorID = v.dwMeasureCursorID;
    s.dwDrawCursorID = v.dwDrawCursorID;
  }
  if constexpr (requires { s.ivxSliceDepthAxial; }) s.ivxSliceDepthAxial = v.ivxSliceDepthAxial;
  if constexpr (requires { s.bAutoLockAttitudeWhenSplineExists; })
    s.bAutoLockAttitudeWhenSplineExists = v.bAutoLockAttitudeWhenSplineExists;
  if constexpr (requires { s.eCursorViewStyle; }) s.eCursorViewStyle = v.eCursorViewStyle;
  if constexpr (requires { s.iMaximumDragAndDropImages; }) s.iMaximumDragAndDropImages = v.iMaximumDragAndDropImages;
  if constexpr (requires { s.bCrossSectionScrollToPosition; })
    s.bCrossSectionScrollToPosition = v.bCrossSectionScrollToPosition;
}

// Takes the document's settings again when the document set them since the view took them
// (nTaken: the document's count then, updated).
template <class Settings>
void TakeReloadedDocumentSettings(CSellanDoc& doc, Settings& s, int& nTaken) {
  if (nTaken == doc.GetViewSettingsReads()) return;
  TakeDocumentSettings(doc, s);
  nTaken = doc.GetViewSettingsReads();
}

// The registry's strNamingFormat under HKCU SOFTWARE\Halvex\Orvella\Images\<name>; empty without one.
std::wstring ReadImagesNamingFormat(const wchar_t* lpszName);
