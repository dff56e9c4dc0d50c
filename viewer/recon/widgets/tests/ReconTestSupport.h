// What the reconstruction view and page tests share: the application, a record as the host fills it
// and a window that keeps the messages posted and sent to it.
#pragma once
#include <QApplication>
#include <QTest>
#include <vector>

#include "platform/testsupport/QtTestApp.h"
#include "platform/ui/widgets/Control.h"
#include "viewer/core/ZRKDData.h"

namespace recontest {

inline QApplication& App() { return orvtest::QtApp(); }

// Two voxel sizes (0.125 mm and 0.25 mm, the first current), a root of 80 mm, a FOV of 40 mm, slices
// of 2 and 3 voxels and room for any volume.
inline void FillRecord(CZRKDData& data, const wchar_t* ctFolder = L"/ct") {
  data.Clear();
  data.m_strCtFolderPath = ctFolder;
  data.AddVoxelSize({0.125f, L"<VOXEL size='0.125'/>", L"125.00um (640voxel)"});
  data.AddVoxelSize({0.25f, L"<VOXEL size='0.25'/>", L"250.00um (320voxel)"});
  data.SetVoxelSize(0.125);
  data.m_dmmFovDiameterRootVolume = 80;
  data.m_dmmFovHeightRootVolume = 60;
  data.m_dmmFovDiameter = 40;
  data.m_iSliceInterval = 2;
  data.m_iSliceThickness = 3;
  data.m_i64VolumeHeapSize = INT64_MAX;
  data.AddVolumeFilterParamSet(L"[FactoryPreset] Standard", L"m1");
  data.AddVolumeFilterParamSet(L"Sharp", L"s1");
  data.SelectVolumeFilterParamSet(L"Sharp");
}

// A top-level window that records the messages it gets (WM_COMMAND and registered ones).
class CRecordingWnd : public CWnd {
 public:
  struct Message {
    UINT message;
    WPARAM wParam;
  };
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND || message >= 0xC000) messages.push_back({message, wParam});
    return CWnd::WindowProc(message, wParam, lParam);
  }
  int Count(UINT message) const {
    int n = 0;
    for (const Message& m : messages) n += m.message == message ? 1 : 0;
    return n;
  }
  std::vector<Message> messages;
};

}  // namespace recontest
