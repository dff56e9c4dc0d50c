// The fixture of the window and view tests: an offscreen application, a fresh registry, a
// document with a loaded 400 x 300 x 200 volume of 0.25 mm, the recording proxy, and a parent
// window that records the messages its children send.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "RecordingProxy.h"
#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/widgets/Wnd.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/xyz/XYZSettings.h"

namespace xyztest {

class CParentRecorder : public CWnd {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    // Recorded before the base class handles it, so messages sent during that handling come later
    // in the list. A pointer in the parameters is kept as a bare value and may no longer be valid
    // when the test reads it.
    messages.emplace_back(message, std::make_pair(wParam, lParam));
    return CWnd::WindowProc(message, wParam, lParam);
  }
  std::vector<std::pair<UINT, std::pair<WPARAM, LPARAM>>> messages;
};

class XYZFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    orvtest::QtApplication<QApplication>();
    ResetViewerGlobals();
    XYZSettings() = CXYZSettings();
    CVolumeInfo info;
    info.m_dXLen = 400, info.m_dYLen = 300, info.m_dZLen = 200;
    // The sides are then 100, 75 and 50 mm; the centre voxel (200, 150, 100) lies at (50, 37.5,
    // 25) mm.
    info.m_dVoxelSizeX = info.m_dVoxelSizeY = info.m_dVoxelSizeZ = 0.25;
    info.m_bIsTomosynthesis = bTomosynthesis;
    info.m_strReconstructionFilterId = "Standard";
    ViewerGlobals().SetVolume(info, 1);
    doc = std::make_unique<CSellanDoc>();
    doc->m_bVolumeLoaded = TRUE;
    // All nine attitudes start out equal, so a difference between them later in a test comes from
    // the code under test.
    for (int i = 0; i < 9; ++i) {
      CAttitude& a = doc->GetAttitude(i);
      a.v3dup = C3DVectorD(0, 0, 1), a.v3dfore = C3DVectorD(0, 1, 0);
      // Needs up and fore in place first, as the right vector follows from them.
      a.UpdateRight();
      a.v3dpoi = C3DVectorD(200, 150, 100), a.v3dvolumeCenter = C3DVectorD(200, 150, 100);
      a.v3dvolumeDimensions = C3DVectorD(400, 300, 200);
      a.v3dcuboid = C3DVectorD(200, 200, 200);
      a.fDistanceToEye = 500, a.fVoxelRatio = 1;
    }
  }
  void TearDown() override {
    // The document goes first, while the proxy and the registry, destroyed only with the fixture,
    // still exist.
    doc.reset();
    ResetViewerGlobals();
    SetXYZSettingsLoader(nullptr);
    XYZSettings() = CXYZSettings();
  }
  // Runs the script with the input on stdin; its output.
  static std::string RunPython(const std::string& script, const std::string& input) {
    const std::string inPath = ::testing::TempDir() + "/xyz_python_in.txt";
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // command reads it.
    std::ofstream(inPath) << input;
    std::string out;
    // The script text enters the command line unquoted, so it can be a path or a -c argument that
    // brings its own quotes.
    orvtest::RunCommand(std::string(orvtest::kPython) + " " + script + " < " + inPath, &out);
    return out;
  }
  static std::string Script(const char* name) { return std::string(ORVELLA_XYZ_TEST_DIR) + "/scripts/" + name; }

  // Read once in SetUp, so a derived fixture has to set it before calling the base SetUp.
  bool bTomosynthesis = false;
  orvtest::ScopedRegistry registry;
  CRecordingProxy proxy;
  std::unique_ptr<CSellanDoc> doc;
};

}  // namespace xyztest
