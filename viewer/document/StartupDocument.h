// What the application's start-up asks of its document once the main frame exists: start the
// rendering engine, start the host link, then load the data set.
#pragma once
#include <string>

#include "platform/wintypes.h"

class IStartupDocument {
 public:
  virtual BOOL InitializeEngine() = 0;
  virtual BOOL InitializeNexaInterface() = 0;
  virtual BOOL LoadData(const std::wstring& strVolumeFolder, const std::wstring& strVolumeID,
                        const std::wstring& strStatusID, const std::wstring& strCTTaskID,
                        BOOL bUseCurrentVolumeFilter, double dWindowWidth, double dWindowCenter) = 0;
  // A folder opened while running: the document's CT task goes with it unchanged.
  virtual BOOL LoadData(const std::wstring& strVolumeFolder, const std::wstring& strVolumeID,
                        const std::wstring& strStatusID) = 0;

 protected:
  ~IStartupDocument() = default;
};
