// What the document's contrast drag and volume-rendering kind use of the image-filter collection:
// the current chain's density window (data limits, the width, the level before limiting) and its
// setters, which limit the level to -8000..16000 and the width to 1..8000; selecting a chain by
// name; and telling the collection's views that the filters changed. The program supplies the
// collection; tests a fake. UI thread only.
#pragma once
#include <string>

#include "platform/wintypes.h"

struct CDensityWindow {
  int iLowerDataLimit = 0;
  int iUpperDataLimit = 0;
  int iWindowWidth = 0;
  int iWindowLevelUnlimited = 0;
};

class IDocumentImageFilters {
 public:
  virtual ~IDocumentImageFilters() = default;
  // False when there is no current chain.
  virtual bool GetCurrentWindow(CDensityWindow& window) const = 0;
  virtual void SetCurrentWindowLevel(int iLevel) = 0;
  virtual void SetCurrentWindowWidth(int iWidth) = 0;
  virtual BOOL SelectByName(const std::wstring& strName, BOOL bNotify) = 0;
  // The views of the current chain: every one with FILTER_IMAGES | UPDATE_CONTROLS when bAll,
  // else the visible ones with LOWQUALITY added.
  virtual void NotifyViews(BOOL bAll) = 0;
};
