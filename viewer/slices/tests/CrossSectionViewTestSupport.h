// Fixtures of the cross-section view's tests: a document whose main curve has n cross-section
// planes, a view that records its render requests instead of asking the rendering library, and a
// registered view that records the curve's notifications.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/RegistryValues.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/imagedata/CrossSectionImageData.h"
#include "viewer/imagedata/CurveData.h"
#include "viewer/slices/CrossSectionView.h"

namespace xsectest {

inline QApplication& App() { return orvtest::QtApplication<QApplication>(); }

inline const std::wstring kMainCurve = L"SLNR_AAD0DCB2-0987-4228-B129-8B47C11592C2";

// Records the render requests; refuses them while bRefuse is set.
class CRecordingView : public CCrossSectionView {
 public:
  struct Request {
    C3DSlicePlane plane;
    std::wstring sender;
  };
  BOOL RequestRender(const C3DSlicePlane& plane, const wchar_t* lpszSender) override {
    requests.push_back({plane, lpszSender});
    return bRefuse ? FALSE : TRUE;
  }
  // Answers every recorded request with a w x h final image (or a preview) and forgets them.
  void AnswerAll(int w, int h, BOOL bFinal = TRUE) {
    std::vector<Request> pending;
    pending.swap(requests);
    for (const Request& r : pending) Answer(r.plane, w, h, bFinal);
  }
  void Answer(C3DSlicePlane plane, int w, int h, BOOL bFinal) {
    CArray2D<unsigned short> image(0, w - 1, 0, h - 1);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) image(x, y) = static_cast<unsigned short>(x * 300 + y * 7);
    plane.bHighResolution = bFinal;
    AddRawData(plane, image, nullptr, plane.szUID);
  }
  // The context menus tracked (with their points) answer the chosen command, 0 without a chooser.
  UINT TrackObjectMenu(const CMenu& menu, CPoint point) override {
    menus.push_back(point);
    return choose ? choose(menu) : 0;
  }
  std::vector<Request> requests;
  bool bRefuse = false;
  std::vector<CPoint> menus;
  std::function<UINT(const CMenu&)> choose;
};

// A view of the curve that records the hints the curve sends.
class CHintRecorder : public CCmdTarget {
 public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WMU_UPDATE) hints.push_back(static_cast<std::uint64_t>(lParam) & 0xFFFFFFFFull);
    return CCmdTarget::WindowProc(message, wParam, lParam);
  }
  int Count(std::uint64_t hint) const {
    int n = 0;
    for (std::uint64_t h : hints) n += h == hint;
    return n;
  }
  std::vector<std::uint64_t> hints;
};

class CrossSectionViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    App();
    ResetViewerGlobals();
    doc = std::make_unique<CSellanDoc>();
    curve = doc->GetCurveData(kMainCurve);
    ASSERT_NE(curve, nullptr);
    data = doc->GetCrossSectionImageData(kMainCurve);
    ASSERT_NE(data, nullptr);
    data->SetWidthMM(10);
    data->SetHeightMM(8);
    curve->m_bMainArch = TRUE;
    curve->SetCrossSectionVersion(0);  // the grid unless a test asks for the strip
  }
  void TearDown() override {
    view.reset();
    doc.reset();
    ResetViewerGlobals();
  }
  // n planes along x, 2 mm apart.
  void SetPlanes(int n, double shift = 0) {
    curve->m_arrCrossSections.assign(static_cast<std::size_t>(n), C3DSlicePlane());
    for (int i = 0; i < n; ++i) {
      C3DSlicePlane& p = curve->m_arrCrossSections[static_cast<std::size_t>(i)];
      p.SetDefault();
      p.vectNormal = C3DVectorD(1, 0, 0);
      p.vectVertical = C3DVectorD(0, 0, 1);
      p.vectCenter = C3DVectorD(16.0 * i + shift, 40, 40);
    }
    curve->m_bCalculated = n > 0 ? TRUE : FALSE;
  }
  // A view of cx x cy attached to the document and registered with the curve.
  void MakeView(int cx, int cy) {
    view = std::make_unique<CRecordingView>();
    view->SetDocument(doc.get());
    ASSERT_TRUE(view->Create(nullptr, CRect(0, 0, cx, cy)));
    doc->AddView(view.get());
    view->OnInitialUpdate();
  }
  // n cross-sections rendered and laid out, images w x h.
  void MakeRendered(int n, int cx, int cy, int w, int h) {
    SetPlanes(n);
    MakeView(cx, cy);
    view->OnUpdate(nullptr, 0x20081, nullptr);
    ASSERT_EQ(static_cast<int>(view->requests.size()), n);
    view->AnswerAll(w, h);
    ASSERT_FALSE(doc->isRenderingCrossSections);
  }
  orvtest::ScopedRegistry registry;
  std::unique_ptr<CSellanDoc> doc;
  CCurveData* curve = nullptr;
  CCrossSectionImageData* data = nullptr;
  std::unique_ptr<CRecordingView> view;
};

}  // namespace xsectest
