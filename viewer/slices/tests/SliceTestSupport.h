// Test helpers of the slice windows: a parent window that records what its children send and post,
// an image of a given size laid into a window, a fixture holding one window on such a parent, and a
// Python runner for the references.
#pragma once
#include <QApplication>
#include <QCoreApplication>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/testsupport/QtTestApp.h"
#include "platform/ui/core/CmdUI.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/References.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/shell/MouseEventInfo.h"
#include "viewer/windows/BaseView.h"
#include "viewer/windows/BitmapWnd.h"

namespace slicetest {

// The images a view adds to a print or transfer list.
class CRecordingPrintList : public IPrintImageList {
 public:
  void Append(const CPrintImageRecord& record) override { m_records.push_back(record); }
  const std::vector<CPrintImageRecord>& GetRecords() const { return m_records; }

 private:
  std::vector<CPrintImageRecord> m_records;
};

// The enable state the update rule of a command gives (none when it leaves it).
inline std::optional<bool> CommandEnabled(CCmdTarget& target, UINT nID) {
  CCmdUI ui(nID);
  target.OnCmdMsg(nID, CN_UPDATE_COMMAND_UI, &ui);
  return ui.m_enabled;
}

// The document's zoom record as the host fills it: a diameter of 20 mm within 0.1 mm ... 80 mm.
inline void FillZoomRecord(CSellanDoc& doc) {
  CZRKDData& zoom = doc.GetZRKDData(TRUE);
  zoom.m_bEnableAdvancedFeatures = TRUE;
  zoom.SetVoxelSize(0.1);
  zoom.m_dmmFovDiameterRootVolume = 80;
  zoom.m_dmmFovDiameter = 20;
}

inline QApplication& App() { return orvtest::QtApplication<QApplication>(); }

struct Message {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  double x = 0, y = 0;  // the advanced mouse event's position at the time it was sent
};

// A top-level window that keeps every message it receives; posted ones arrive with Deliver.
class CRecordingParent : public CWnd {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message >= 0xC000 || message == 0x0111 || message == 0x0210) {
      Message m{message, wParam, lParam};
      if (message == WMU_ADVANCED_MOUSE_EVENT) {
        const auto* pInfo = reinterpret_cast<const CMouseEventInfo*>(lParam);
        m.x = pInfo->m_dX, m.y = pInfo->m_dY;
      }
      messages.push_back(m);
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
  static void Deliver() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
  std::vector<Message> Of(UINT message) {
    Deliver();
    std::vector<Message> out;
    for (const Message& m : messages)
      if (m.message == message) out.push_back(m);
    return out;
  }
  std::vector<Message> messages;
};

inline float FloatOf(LPARAM lParam) {
  const auto bits = static_cast<std::uint32_t>(lParam);
  float f = 0;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// A w x h image (grey ramp) on an axial plane of the given voxel size, laid into the client size.
inline void SetImage(CBitmapWnd& wnd, int w, int h, double mmPerVoxel, int cx, int cy) {
  CArray2D<unsigned short> raw(0, w - 1, 0, h - 1);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) raw(x, y) = static_cast<unsigned short>(x + y);
  C3DSlicePlane plane;
  plane.fWidthVx = w, plane.fHeightVx = h, plane.fMMPerVoxel = mmPerVoxel;
  plane.bHighResolution = FALSE;
  plane.vectNormal = C3DVectorD(0, 0, 1), plane.vectVertical = C3DVectorD(0, 1, 0);
  plane.vectCenter = C3DVectorD(w / 2.0, h / 2.0, 10);
  wnd.AddRawImage(plane, raw, nullptr);
  wnd.m_a2dRGBImage.SetBoundsWithMode(0, w - 1, 0, h - 1, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const auto v = static_cast<BYTE>((x * 255) / std::max(w - 1, 1));
      wnd.m_a2dRGBImage(x, y) = RGBQUAD{v, static_cast<BYTE>((y * 255) / std::max(h - 1, 1)), 96, 0};
    }
  wnd.m_dAspectRatio = static_cast<double>(h) / w;
  wnd.LayoutImage(cx, cy, TRUE);
}

// One slice window of type Wnd on a 200 x 100 recording parent, over a fresh document and registry.
// SetUp starts the application and resets the viewer globals; the fixture's own SetUp then makes
// the document (StartDocument), opens the window (OpenWindow) and drops what the parent got so far
// (ForgetMessages). TearDown destroys both windows and resets the globals.
template <class Wnd>
class SliceWndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    ResetViewerGlobals();
  }
  void TearDown() override {
    wnd.reset();
    parent.DestroyWindow();
    ResetViewerGlobals();
  }
  void StartDocument(int toolMode) {
    doc = std::make_unique<CSellanDoc>();
    doc->SetToolMode(toolMode, 0);
  }
  // Creates the window as the parent's child and lays in a 200 x 100 image of 0.25 mm voxels:
  // 4 pixels per millimetre.
  void OpenWindow(std::unique_ptr<Wnd> window, int id) {
    parent.Create(nullptr, CRect(0, 0, 200, 100), 0, false);
    wnd = std::move(window);
    ASSERT_TRUE(wnd->Create(&parent, CRect(0, 0, 200, 100), id, false));
    SetImage(*wnd, 200, 100, 0.25, 200, 100);
  }
  void ForgetMessages() {
    parent.Of(0);
    parent.messages.clear();
  }

  orvtest::ScopedRegistry registry;
  std::unique_ptr<CSellanDoc> doc;
  CRecordingParent parent;
  std::unique_ptr<Wnd> wnd;
};

// A host link whose database is there or not, keeping what it is told of saved pictures.
class CRecordingHost : public CStandAloneHostLink {
 public:
  struct Print {
    std::wstring folder, image, type, patient, xml;
    int width = 0, height = 0;
    double mmPerPixel = 0;
  };
  bool IsStandAlone() const override { return !bDatabase; }
  BOOL IsDatabaseAvailable() const override { return bDatabase ? TRUE : FALSE; }
  void FireImageSaved(const CSavedImageInfo& image, const std::wstring&) override { saved.push_back(image); }
  void FireImagesSaved(const std::vector<std::wstring>& images, const std::wstring&) override {
    savedLists.push_back(images);
  }
  void FireImagesSavedForDICOM(const std::vector<std::wstring>& images, const std::wstring&, const std::wstring&, BOOL,
                               const std::wstring&, const std::wstring&) override {
    dicom.push_back(images);
  }
  void FireImagesSavedForPrint(const std::wstring& folder, const std::wstring& image, int width, int height,
                               double mmPerPixel, const std::wstring& type, const std::wstring& patient,
                               const std::wstring& xml) override {
    prints.push_back({folder, image, type, patient, xml, width, height, mmPerPixel});
  }
  bool bDatabase = true;
  std::vector<CSavedImageInfo> saved;
  std::vector<std::vector<std::wstring>> savedLists;
  std::vector<std::vector<std::wstring>> dicom;
  std::vector<Print> prints;
};

// Runs a Python script (text) with the input on its standard input; its standard output.
inline std::string RunPython(const std::string& script, const std::string& input) {
  const std::string dir = ::testing::TempDir();
  const std::string scriptPath = dir + "/slices_ref.py", inPath = dir + "/slices_in.txt";
  std::ofstream(scriptPath) << script;
  std::ofstream(inPath) << input;
  const std::string command = std::string(orvtest::kPython) + " " + scriptPath + " < " + inPath;
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// numpy's word on a raw dump of little-endian 16-bit pixels, w x h rows from the top: "equal\n"
// when pixel (x, y) is (x * a + y * b) % 65536, else "different\n".
inline std::string RawDumpOfPattern(const std::string& path, int w, int h, int a, int b) {
  const std::string script = R"(
import sys
import numpy as np
path, w, h, a, b = sys.stdin.read().split()
w, h, a, b = int(w), int(h), int(a), int(b)
pixels = np.fromfile(path, dtype='<u2').reshape(h, w)
y, x = np.mgrid[0:h, 0:w]
print('equal' if np.array_equal(pixels, (x * a + y * b) % 65536) else 'different')
)";
  return RunPython(script, path + " " + std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(a) + " " +
                               std::to_string(b));
}

}  // namespace slicetest
