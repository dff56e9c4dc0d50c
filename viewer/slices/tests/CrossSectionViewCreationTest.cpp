// The cross-section view's image creation against a recording proxy: requests, the progress bar,
// the count of final images, previews, rebuilding, refusal and the hints of a hidden pane.
#include "CrossSectionViewTestSupport.h"

#include <filesystem>

#include "viewer/shell/ProgressCtrlX.h"
#include "viewer/shell/ThemeResources.h"

namespace xsectest {

TEST_F(CrossSectionViewTest, CreationRequestsEachPlaneAndCountsFinalImages) {
  SetPlanes(6);
  MakeView(600, 300);
  CHintRecorder other;
  curve->RegisterView(&other);
  view->OnUpdate(nullptr, 0x81, nullptr);  // no windows yet: built without REGENERATE
  ASSERT_EQ(view->GetWindowCount(), 6);
  ASSERT_EQ(view->requests.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(view->requests[i].plane.szUID, view->GetViewIdText() + L"." + std::to_wstring(i));
    EXPECT_EQ(view->requests[i].sender, L"CCrossSectionView::OnUpdate");
    EXPECT_EQ(view->GetWindow(i)->GetWindowName(), L"CrossSection." + std::to_wstring(i));
    EXPECT_EQ(view->GetWindow(i)->GetDlgCtrlID(), 2000u + i);
  }
  EXPECT_TRUE(doc->isRenderingCrossSections);
  ASSERT_NE(view->m_pProgress, nullptr);
  int lower = -1, upper = -1;
  view->m_pProgress->GetRange(lower, upper);
  EXPECT_EQ(upper, 6);

  // Previews are drawn, not counted; finals step the bar until the last ends the creation.
  std::vector<CRecordingView::Request> requests = view->requests;
  view->requests.clear();
  view->Answer(requests[0].plane, 20, 16, FALSE);
  EXPECT_EQ(view->m_nPendingImages, 6);
  for (int i = 0; i < 5; ++i) view->Answer(requests[i].plane, 20, 16, TRUE);
  EXPECT_EQ(view->m_nPendingImages, 1);
  ASSERT_NE(view->m_pProgress, nullptr);
  EXPECT_EQ(view->m_pProgress->GetPos(), 5);
  EXPECT_EQ(other.Count(0x5000), 0);
  view->Answer(requests[5].plane, 20, 16, TRUE);
  EXPECT_EQ(view->m_pProgress, nullptr);
  EXPECT_FALSE(doc->isRenderingCrossSections);
  EXPECT_EQ(other.Count(0x5000), 1);
  // An answer for an index that does not exist is dropped.
  C3DSlicePlane stray = requests[0].plane;
  stray.szUID = view->GetViewIdText() + L".17";
  view->Answer(stray, 20, 16, TRUE);

  // Unchanged planes: nothing requested, finished once at once.
  other.hints.clear();
  view->OnUpdate(nullptr, 0x81, nullptr);
  EXPECT_TRUE(view->requests.empty());
  EXPECT_EQ(other.Count(0x5000), 1);
  EXPECT_FALSE(doc->isRenderingCrossSections);
  EXPECT_EQ(view->m_pProgress, nullptr);

  // One plane moved: only it is asked for.
  curve->m_arrCrossSections[2].vectCenter.y += 3;
  view->OnUpdate(nullptr, 0x81, nullptr);
  ASSERT_EQ(view->requests.size(), 1u);
  EXPECT_EQ(view->requests[0].plane.szUID, view->GetViewIdText() + L".2");
  view->AnswerAll(20, 16);
  EXPECT_FALSE(doc->isRenderingCrossSections);

  // A changed plane count rebuilds without REGENERATE; a current past the planes becomes -1.
  curve->SetCurrentCrossSection(7, FALSE);
  SetPlanes(7);
  view->OnUpdate(nullptr, 0x81, nullptr);
  EXPECT_EQ(view->GetWindowCount(), 7);
  EXPECT_EQ(view->requests.size(), 7u);
  EXPECT_EQ(curve->m_iCurrentCrossSection, -1);
  view->AnswerAll(20, 16);
  curve->UnregisterView(&other);
}

TEST_F(CrossSectionViewTest, EmptyCurveRefusalAndReloadEndTheCreation) {
  MakeRendered(4, 600, 300, 20, 16);
  // A curve without planes: windows deleted, no bar, the flag left as it was.
  SetPlanes(0);
  view->OnUpdate(nullptr, 0x20081, nullptr);
  EXPECT_EQ(view->GetWindowCount(), 0);
  EXPECT_EQ(view->m_pProgress, nullptr);
  EXPECT_FALSE(doc->isRenderingCrossSections);
  EXPECT_TRUE(view->requests.empty());

  // The proxy refuses: the creation ends at once.
  SetPlanes(3);
  view->bRefuse = true;
  view->OnUpdate(nullptr, 0x20081, nullptr);
  EXPECT_EQ(view->requests.size(), 1u);
  EXPECT_FALSE(doc->isRenderingCrossSections);
  EXPECT_EQ(view->m_pProgress, nullptr);

  // A reload while images are pending ends the creation; late images change nothing.
  view->bRefuse = false;
  view->requests.clear();
  view->OnUpdate(nullptr, 0x20081, nullptr);
  ASSERT_TRUE(doc->isRenderingCrossSections);
  view->OnUpdate(nullptr, 0x18000000, nullptr);
  EXPECT_FALSE(doc->isRenderingCrossSections);
  EXPECT_EQ(view->m_pProgress, nullptr);
  EXPECT_EQ(view->GetWindowCount(), 0);
  view->AnswerAll(20, 16);
  EXPECT_FALSE(doc->isRenderingCrossSections);
}

TEST_F(CrossSectionViewTest, ProgressMessagesDriveTheBar) {
  SetPlanes(3);
  MakeView(400, 200);
  EXPECT_EQ(view->SendMessage(WMU_PROGRESS, 1, 10), 1);
  ASSERT_NE(view->m_pProgress, nullptr);
  CRect bar;
  view->m_pProgress->GetClientRect(&bar);
  EXPECT_EQ(bar.Width(), 400);
  EXPECT_EQ(bar.Height(), 30);
  EXPECT_EQ(view->m_pProgress->GetTextFormat(), L"%d%%");
  view->SendMessage(WMU_PROGRESS, 2, 0);
  view->SendMessage(WMU_PROGRESS, 2, 0);
  EXPECT_EQ(view->m_pProgress->GetPos(), 2);
  EXPECT_EQ(view->m_pProgress->GetText(), L"20%");
  view->SendMessage(WMU_PROGRESS, 4, 0);
  EXPECT_EQ(view->m_pProgress, nullptr);
  // The bar's colours without and with a theme.
  for (const bool themed : {false, true}) {
    SCOPED_TRACE(themed);
    if (themed) {
      ASSERT_TRUE(LoadThemeResources(std::filesystem::path(ORVELLA_BIN_DIR).wstring(), nullptr));
    }
    ASSERT_EQ(view->SendMessage(WMU_PROGRESS, 1, 10), 1);
    const CProgressCtrlX* pBar = view->m_pProgress.get();
    ASSERT_EQ(pBar->m_ardwGradientColors.size(), 2u);
    if (themed) {
      const QColor text = view->GetWidget()->palette().color(QPalette::HighlightedText);
      EXPECT_EQ(pBar->m_ardwGradientColors[1], RGB(225, 225, 225));
      EXPECT_EQ(pBar->m_crTextOverBar, RGB(text.red(), text.green(), text.blue()));
      EXPECT_EQ(pBar->m_crTextOverBk, pBar->m_crTextOverBar);
    } else {
      EXPECT_EQ(pBar->m_ardwGradientColors[0], RGB(0, 0, 128));
      EXPECT_EQ(pBar->m_ardwGradientColors[1], RGB(172, 172, 255));
      EXPECT_EQ(pBar->m_crTextOverBar, RGB(255, 255, 255));
      EXPECT_EQ(pBar->m_crTextOverBk, RGB(255, 255, 255));
    }
    view->SendMessage(WMU_PROGRESS, 4, 0);
  }
  FreeThemeLibraries();
}

TEST_F(CrossSectionViewTest, HintsWaitWhileHiddenAndReplayOnce) {
  MakeRendered(5, 600, 300, 20, 16);
  view->SetHidden(TRUE);
  EXPECT_FALSE(curve->m_bCrossSectionViewShown);
  curve->m_arrCrossSections[1].vectCenter.y += 2;
  view->OnUpdate(nullptr, 0x81, nullptr);
  view->OnUpdate(nullptr, 0x81, nullptr);
  EXPECT_TRUE(view->requests.empty());
  EXPECT_EQ(view->m_dwDeferredHints, 0x81u);
  // The current and the selection are handled at once.
  curve->SetCurrentCrossSection(3, TRUE);
  EXPECT_EQ(view->m_pairXSecPivot, std::make_pair(0, 3));
  EXPECT_EQ(view->GetWindow(3)->GetSelectionState(), 1);
  curve->SelectCrossSection(2, TRUE);
  EXPECT_EQ(view->GetWindow(2)->GetSelectionState(), 2);

  view->SetHidden(FALSE);
  EXPECT_TRUE(curve->m_bCrossSectionViewShown);
  EXPECT_EQ(view->m_dwDeferredHints, 0u);
  EXPECT_TRUE(view->requests.empty()) << "replayed through the message queue";
  QCoreApplication::processEvents();
  ASSERT_EQ(view->requests.size(), 1u);
  view->AnswerAll(20, 16);
  view->SetHidden(FALSE);
  QCoreApplication::processEvents();
  EXPECT_TRUE(view->requests.empty()) << "replayed once";
}

}  // namespace xsectest
