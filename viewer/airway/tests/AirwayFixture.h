// The fixture of the airway view tests: the XYZ tests' document (a loaded 400 x 300 x 200 volume of
// 0.25 mm, every attitude upright at the volume centre, cuboid 200) and recording proxy, the layout
// tab view the document finds by class name, a view recording the document's hints, and views of
// each axis made as the airway frame makes them (by class name).
#pragma once
#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "../../xyz/tests/XYZFixture.h"
#include "platform/text/Text.h"
#include "platform/ui/core/RuntimeClass.h"
#include "viewer/airway/AirwayRavoView.h"
#include "viewer/airway/AirwaySliceView.h"
#include "viewer/shell/MainTabDocument.h"

namespace airwaytest {

using Calls = std::vector<std::string>;
constexpr LPARAM kVolumeSet = 0x10000000 | 0x4000;

class CMainTabView : public CCmdTarget, public plat::ui::IDocumentView, public IMainTabLayouts {
  DECLARE_DYNAMIC(CMainTabView)

 public:
  int GetCurrentLayout() const override { return layout; }
  void ShowLayout(int nLayout) override { layout = nLayout; }
  void LeaveAirwayLayout() override {}
  void ShowAirwayResultLayout() override {}
  void OnDocumentUpdate(plat::ui::IDocumentView*, LPARAM, CObject*) override {}
  void OnDocumentAttached(CDocument*) override {}
  int layout = 3;
};

// Accepts the airway marking, so that the document holds one.
class CMarkingEngine : public IDocumentEngine {
 public:
  BOOL Initialize(CEngineDocument*) override { return TRUE; }
  BOOL FinalizeEngine() override { return TRUE; }
  BOOL ReleaseVolume() override { return TRUE; }
  BOOL LoadVolume(const std::wstring&, const std::wstring&, double, double, const std::wstring&) override { return TRUE; }
  void RequestCumulativeFrequencyTable() override {}
  void Shutdown() override {}
  BOOL MakeAirwayMarking(const C3DVectorD&, const C3DVectorD&, const C3DVectorD&, const C3DVectorD&,
                         const std::vector<C3DVectorD>&, int, double, double, BOOL) override {
    return TRUE;
  }
};

class AirwayFixture : public xyztest::XYZFixture {
 protected:
  void SetUp() override {
    XYZFixture::SetUp();
    XYZSettings().iBinningHigh = 1;
    XYZSettings().iBinningLow = 3;
    doc->AddView(&tabs);
    doc->AddView(&others);
  }
  void TearDown() override {
    for (auto& view : views) doc->RemoveView(view.get());
    views.clear();
    doc->RemoveView(&others);
    doc->RemoveView(&tabs);
    XYZFixture::TearDown();
  }
  // A view of the class (as the frame makes it) on the document, its window of the size.
  template <class T = CAirwaySliceView>
  T* Make(const char* className, int cx = 406, int cy = 306) {
    const CRuntimeClass* pClass = CRuntimeClass::FromName(className);
    EXPECT_TRUE(pClass) << className;
    auto* pView = dynamic_cast<T*>(pClass ? pClass->CreateObject() : nullptr);
    EXPECT_TRUE(pView) << className;
    if (!pView) return nullptr;
    views.emplace_back(pView);
    doc->AddView(pView);
    pView->Create(nullptr, CRect(0, 0, cx, cy), 0, true);
    pView->OnInitialUpdate();
    return pView;
  }
  // A view of a test's own class on the document, its windows made (VOLUME with SET).
  template <class T>
  T* Adopt() {
    auto* pView = new T;
    views.emplace_back(pView);
    doc->AddView(pView);
    pView->Create(nullptr, CRect(0, 0, 406, 306), 0, true);
    pView->OnInitialUpdate();
    pView->OnUpdate(nullptr, kVolumeSet, nullptr);
    return pView;
  }
  static std::string Id(const CAirwaySliceView* pView) { return plat::ToUtf8(pView->GetViewIdText()); }
  std::string Slice(const CAirwaySliceView* pView, const char* suffix, const char* quality, int binning) {
    return "slice " + Id(pView) + "." + suffix + " " + quality + " " + std::to_string(binning);
  }
  // An image of w x h for the window of the suffix, handed over by the document as the engine does.
  void Deliver(const CAirwaySliceView* pView, const wchar_t* suffix, int w = 64, int h = 48,
               const CArray2D<unsigned char>* pMask = nullptr, unsigned short value = 0) {
    CArray2D<unsigned short> image(0, w - 1, 0, h - 1);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) image(x, y) = value;
    C3DSlicePlane plane;
    plane.fWidthVx = w, plane.fHeightVx = h, plane.fMMPerVoxel = 0.25;
    plane.vectCenter = C3DVectorD(200, 150, 100);
    plane.vectNormal = C3DVectorD(0, -1, 0), plane.vectVertical = C3DVectorD(0, 0, 1);
    doc->OnSliceRendered(plane, image, pMask, pView->GetViewIdText() + L"." + suffix);
  }
  std::vector<LPARAM> TakeHints() {
    std::vector<LPARAM> out;
    out.swap(others.hints);
    return out;
  }

  CMainTabView tabs;
  xyztest::CHintRecorder others;
  std::vector<std::unique_ptr<CAirwaySliceView>> views;
};

}  // namespace airwaytest
