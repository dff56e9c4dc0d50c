// The reslice dialog run modally: count and width from a width or the full range, the allowed
// values with the last choice kept in the registry, the states of OK, the layouts of the four
// modes, the missing folder, Enter in a field and the preview in the slice windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>
#include <filesystem>

#include "foundation/Registry/RegistryEx.h"
#include "platform/fs/FileSystem.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/core/MessageBox.h"
#include "viewer/core/RegisteredMessages.h"
#include "viewer/panels/controls/tests/ControlsTestApp.h"
#include "viewer/recon/widgets/ZRKDResliceDialog.h"

namespace {

namespace fs = std::filesystem;
// OK writes both chosen values under this HKEY_CURRENT_USER key, and the tests read them back from
// here as strings.
constexpr const wchar_t* kGUIState = L"SOFTWARE\\Halvex\\Orvella\\GUIState";

// Both sets must hold at least one value, because begin() is dereferenced. A std::set is sorted,
// so the current interval and thickness become the smallest allowed ones: {0.05, 0.1, 0.2, 100.1}
// starts at 0.05, which is entry 0 of the interval list.
CZRKDResliceData ValidRecord(std::set<double> intervals, std::set<double> thicknesses = {0.5, 1.0}) {
  CZRKDResliceData data;
  data.m_setIntervals = std::move(intervals);
  data.m_setThicknesses = std::move(thicknesses);
  data.m_dInterval = *data.m_setIntervals.begin();
  data.m_dThickness = *data.m_setThicknesses.begin();
  return data;
}

// A slice window that records the series messages.
struct SliceWindow : CWnd {
  struct Call {
    const CSeriesData* series;
    LPARAM bits;
  };
  // The call is noted first and then passed on, so the window still gets its normal handling. The
  // series pointer is stored for comparing addresses and is not dereferenced here.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WMU_UPDATE_SERIES) calls.push_back({reinterpret_cast<const CSeriesData*>(wParam), lParam});
    return CWnd::WindowProc(message, wParam, lParam);
  }
  // Kept in order of arrival. The preview test clears it before an action so that the indices
  // count from that action.
  std::vector<Call> calls;
};

// gtest builds a new fixture for each test, so registry and boxes start afresh. The check that
// Cancel stored nothing depends on finding no interval left by another test.
class ResliceDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { ctltest::App(); }
  orvtest::ScopedRegistry registry;
  plat::ui::MessageBoxRecorder boxes;
};

// The full range takes dInitial: 81 / 2 = 40.5 rounds up to 41 slices, 82 mm, even past the
// maximum of 80. A typed width also rounds up but is held to dMax: 79.9 gives 40 slices under a
// maximum of 80, yet 39 under 79.9, since 40 slices would need 80 mm. A negative width gives zero
// slices.
TEST_F(ResliceDialogTest, CountAndWidthFromAWidthOrTheFullRange) {
  struct Case {
    bool bFullRange;
    double dMax, dInitial, dWidth;
    const wchar_t* count;
    const wchar_t* width;
  };
  // Interval 2 mm throughout; the maximum holds only outside the full range.
  const Case cases[] = {
      {true, 80, 81, 0, L"41", L"82.000"},      {false, 80, 81, 81, L"40", L"80.000"},
      {false, 80, 81, 79.9, L"40", L"80.000"},  {false, 79.9, 81, 79.9, L"39", L"78.000"},
      {false, 80, 81, -5, L"0", L"0.000"},
  };
  for (const Case& c : cases) {
    CZRKDResliceDialog dialog(nullptr, c.dMax, c.dInitial, 0);
    dialog.m_data.CopyFrom(ValidRecord({2.0}));
    ctltest::RunModal(dialog, [&] {
      // Both radios are set explicitly so that exactly one is on. The recomputation is then called
      // directly, with the width as an argument, so no text typed into the width field plays a
      // part.
      dialog.m_radioFull.SetCheck(c.bFullRange ? BST_CHECKED : BST_UNCHECKED);
      dialog.m_radioWidth.SetCheck(c.bFullRange ? BST_UNCHECKED : BST_CHECKED);
      dialog.RecomputeFromWidth(c.dWidth);
      EXPECT_EQ(dialog.m_editCount.GetWindowText(), c.count) << c.dWidth << " max " << c.dMax;
      EXPECT_EQ(dialog.m_editWidth.GetWindowText(), c.width) << c.dWidth << " max " << c.dMax;
    });
  }
}

// The record offers 0.05 at both openings, so finding entry 1 selected the second time can only
// come from the value stored by the first. The stored text is 0.1 in single precision, which
// equals none of the allowed doubles, hence the match by nearest value.
TEST_F(ResliceDialogTest, OkKeepsTheSinglePrecisionChoiceAndTheNextOpeningFindsIt) {
  const fs::path folder = orvtest::MakeTempDir("reslice");
  for (int opening = 0; opening < 2; ++opening) {
    CZRKDResliceDialog dialog(nullptr, 80, 80, 0);
    CZRKDResliceData data = ValidRecord({0.05, 0.1, 0.2, 100.1});
    data.m_strFolder = orvtest::W(folder);
    dialog.m_data.CopyFrom(data);
    // Mode 0 needs an axis as well as a folder before OK is enabled, so both are supplied before
    // the dialog opens.
    dialog.m_bAxisZ = TRUE;
    const INT_PTR result = ctltest::RunModal(dialog, [&] {
      // A failed ASSERT leaves only this lambda, not the test. OK is then not clicked, and the
      // check of the result after the run reports it.
      ASSERT_EQ(dialog.m_comboInterval.GetCount(), 4);
      std::wstring text;
      dialog.m_comboInterval.GetLBText(3, text);
      EXPECT_EQ(text, L"100.100");
      if (opening == 0) {
        EXPECT_EQ(dialog.m_comboInterval.GetCurSel(), 0) << "the record's interval without a stored one";
        dialog.m_comboInterval.SetCurSel(1);
      } else {
        EXPECT_EQ(dialog.m_comboInterval.GetCurSel(), 1) << "0.100000001490116 is nearest to 0.1";
      }
      dialog.m_btnOK.Click();
    });
    ASSERT_EQ(result, IDOK);
    // The record gets the allowed double and not the stored text: 0.100000001490116 is about
    // 1.5e-9 away from 0.1, far more than EXPECT_DOUBLE_EQ tolerates.
    EXPECT_DOUBLE_EQ(dialog.m_data.m_dInterval, 0.1);
    const CRegistryEx reg(HKEY_CURRENT_USER, kGUIState, 0);
    EXPECT_EQ(reg.ReadString(L"dResliceInterval", L""), L"0.100000001490116");
    EXPECT_EQ(reg.ReadString(L"dResliceThickness", L""), L"0.500000000000000");
  }
  // 100.1 is an allowed value and is taken as it stands.
  CZRKDResliceDialog dialog(nullptr, 80, 80, 1);
  // Mode 1 has no folder row, so an axis is enough for OK. The loop above left 0.1 in the
  // registry, so entry 1 has to be selected by hand.
  dialog.m_data.CopyFrom(ValidRecord({0.1, 100.1}));
  dialog.m_bAxisX = TRUE;
  ASSERT_EQ(ctltest::RunModal(dialog, [&] {
              dialog.m_comboInterval.SetCurSel(1);
              dialog.m_btnOK.Click();
            }),
            IDOK);
  // Single precision would turn 100.1 into roughly 100.099998, which this comparison rejects.
  EXPECT_DOUBLE_EQ(dialog.m_data.m_dInterval, 100.1);
}

TEST_F(ResliceDialogTest, OkNeedsAllowedValuesAnAxisAndAFolder) {
  const fs::path folder = orvtest::MakeTempDir("reslice");
  {
    // No allowed values: empty lists, every choice off, only Cancel closes.
    CZRKDResliceDialog dialog(nullptr, 80, 80, 3);
    // With an axis already ticked and a mode that shows no folder, the empty lists are what keeps
    // OK disabled.
    dialog.m_bAxisZ = TRUE;
    const INT_PTR result = ctltest::RunModal(dialog, [&] {
      EXPECT_EQ(dialog.m_comboInterval.GetCount(), 0);
      EXPECT_EQ(dialog.m_comboThickness.GetCount(), 0);
      EXPECT_FALSE(dialog.m_comboInterval.IsWindowEnabled());
      EXPECT_FALSE(dialog.m_checkZ.IsWindowEnabled());
      EXPECT_FALSE(dialog.m_btnOK.IsWindowEnabled());
      EXPECT_TRUE(dialog.m_btnCancel.IsWindowEnabled());
      // A direct call bypasses the disabled button, so the handler itself has to check whether OK
      // is allowed.
      dialog.OnOK();
      EXPECT_TRUE(dialog.GetWidget()->isVisible()) << "OK does nothing while disabled";
      dialog.m_btnCancel.Click();
    });
    EXPECT_EQ(result, IDCANCEL);
    // Getting the default "none" back proves that Cancel wrote no interval.
    EXPECT_EQ(CRegistryEx(HKEY_CURRENT_USER, kGUIState, 0).ReadString(L"dResliceInterval", L"none"), L"none");
  }
  CZRKDResliceDialog dialog(nullptr, 80, 80, 0);
  CZRKDResliceData data = ValidRecord({1.0});
  data.m_strFolder = orvtest::W(folder);
  dialog.m_data.CopyFrom(data);
  ctltest::RunModal(dialog, [&] {
    EXPECT_FALSE(dialog.m_btnOK.IsWindowEnabled()) << "no axis";
    // The folder exists and the lists are filled, so the axis is the last condition missing and
    // one click enables OK.
    dialog.m_checkY.Click();
    EXPECT_TRUE(dialog.m_btnOK.IsWindowEnabled());
    dialog.m_editFolder.SetWindowText(L"");
    // The change notification is sent by hand after the text is set, so that the dialog evaluates
    // the state of OK again with the empty folder.
    dialog.SendMessage(WM_COMMAND, MAKEWPARAM(CZRKDResliceDialog::IDC_FOLDER, EN_CHANGE), 0);
    EXPECT_FALSE(dialog.m_btnOK.IsWindowEnabled()) << "mode 0 needs a folder";
  });
}

TEST_F(ResliceDialogTest, EmptyFolderShowsTheDocumentsFolderInTheFolderModes) {
  for (int mode : {0, 1, 2, 3}) {
    CZRKDResliceDialog dialog(nullptr, 80, 80, mode);
    // The record is left untouched here, so its folder is empty. Modes 0 and 2 replace it with the
    // documents folder, while modes 1 and 3 must leave the hidden field empty.
    ctltest::RunModal(dialog, [&] {
      const bool bFolderMode = mode == 0 || mode == 2;
      EXPECT_EQ(dialog.m_editFolder.GetWindowText(),
                bFolderMode ? plat::GetSpecialFolderPath(plat::CSIDL_PERSONAL) : std::wstring())
          << mode;
    });
  }
}

TEST_F(ResliceDialogTest, ModesHideAndMoveTheRows) {
  // Geometry is collected outside the loop because each dialog is gone before the next mode opens,
  // and the modes are compared with each other afterwards.
  QRect full[4];
  QSize sizes[4];
  for (int mode = 0; mode < 4; ++mode) {
    CZRKDResliceDialog dialog(nullptr, 80, 80, mode);
    ctltest::RunModal(dialog, [&] {
      QWidget* pDialog = dialog.GetWidget();
      sizes[mode] = pDialog->size();
      full[mode] = dialog.m_editComments.GetWidget()->geometry();
      // Mode 0 shows folder and axes, mode 1 axes only, mode 2 the folder only, and mode 3
      // neither.
      const bool bFolder = mode == 0 || mode == 2, bAxes = mode <= 1;
      // isVisibleTo asks whether the widget would show if the dialog did, so the answer reflects
      // the row's own hidden state.
      EXPECT_EQ(dialog.m_editFolder.GetWidget()->isVisibleTo(pDialog), bFolder) << mode;
      EXPECT_EQ(dialog.m_labelFolder.GetWidget()->isVisibleTo(pDialog), bFolder) << mode;
      for (CWnd* pWnd : std::initializer_list<CWnd*>{&dialog.m_groupAxes, &dialog.m_checkX, &dialog.m_radioCount,
                                                      &dialog.m_editWidth, &dialog.m_checkSeparate})
        EXPECT_EQ(pWnd->GetWidget()->isVisibleTo(pDialog), bAxes) << mode;
      if (mode == 1) {
        EXPECT_EQ(dialog.m_labelComments.GetWidget()->y(), dialog.m_labelFolder.GetWidget()->y());
        EXPECT_EQ(full[1].top(), dialog.m_editFolder.GetWidget()->y()) << "the comments box grows up";
      }
      if (!bAxes) {
        EXPECT_EQ(dialog.m_labelComments.GetWidget()->x(), dialog.m_groupAxes.GetWidget()->x()) << mode;
      }
    });
  }
  // Mode 1 keeps the dialog size and the lower edge of the comments box; the space of the folder
  // row goes to the box. Without the axes the dialog becomes narrower instead.
  EXPECT_EQ(full[1].bottom(), full[0].bottom());
  EXPECT_EQ(sizes[1], sizes[0]);
  EXPECT_LT(sizes[2].width(), sizes[0].width());
  EXPECT_EQ(sizes[2].height(), sizes[0].height());
  EXPECT_EQ(sizes[3].width(), sizes[2].width());
  // The comments box of mode 3 sits higher than that of mode 0 by one folder row. The dialog must
  // shrink by the same amount, since the box keeps its height.
  const int rowStep = full[0].top() - full[3].top();
  EXPECT_GT(rowStep, 0);
  EXPECT_EQ(sizes[3].height(), sizes[0].height() - rowStep) << "shorter by the folder row";
  EXPECT_EQ(full[3].height(), full[0].height());
}

TEST_F(ResliceDialogTest, MissingFolderIsOfferedAndAFailureKeepsTheDialogOpen) {
  const fs::path base = orvtest::MakeTempDir("reslice");
  // Two levels are missing below the existing base, so creating the folder must also create its
  // parent.
  const std::wstring missing = orvtest::W(base / "a/b");
  // The kernel provides /proc and refuses new directories there, even to root, so creation fails
  // whatever account runs the test.
  const std::wstring impossible = L"/proc/orvella-none/x";
  CZRKDResliceDialog dialog(nullptr, 80, 80, 2);
  CZRKDResliceData data = ValidRecord({1.0});
  data.m_strFolder = missing;
  dialog.m_data.CopyFrom(data);
  dialog.m_bAxisZ = TRUE;
  // Replies are used in the order queued. The first click gets No, the second Yes and then the
  // error box, the third Yes. Adding or dropping a click shifts the later replies.
  boxes.Expect(L"The folder\r\n" + missing + L"\r\ndoes not exist.\r\nWould you like to create it?", MB_ICONQUESTION,
               MB_YESNO, IDNO);
  boxes.Answer(IDYES);  // the impossible folder
  boxes.Expect(L"Failed to create\r\n" + impossible, MB_ICONERROR, MB_OK, IDOK);
  boxes.Answer(IDYES);  // the missing folder again: created
  const INT_PTR result = ctltest::RunModal(dialog, [&] {
    dialog.m_btnOK.Click();
    EXPECT_TRUE(dialog.GetWidget()->isVisible()) << "No keeps it open";
    dialog.m_editFolder.SetWindowText(impossible);
    dialog.m_btnOK.Click();
    EXPECT_TRUE(dialog.GetWidget()->isVisible()) << "a failed creation keeps it open";
    dialog.m_editFolder.SetWindowText(missing);
    dialog.m_btnOK.Click();
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(fs::is_directory(base / "a/b"));
  EXPECT_EQ(dialog.m_data.m_strFolder, missing);
  // gtest evaluates the streamed message only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(boxes.Failures().empty()) << boxes.Failures().front();
}

TEST_F(ResliceDialogTest, EnterCommitsTheFieldWithoutClosing) {
  CZRKDResliceDialog dialog(nullptr, 80, 80, 1);
  dialog.m_data.CopyFrom(ValidRecord({2.0}));
  dialog.m_bAxisZ = TRUE;
  const INT_PTR result = ctltest::RunModal(dialog, [&] {
    dialog.m_radioWidth.Click();
    dialog.m_editWidth.SetWindowText(L"31");
    // Return goes to the edit field itself, and the pending events are processed before the
    // checks, so a close triggered by the key would have taken effect by then.
    QTest::keyClick(dialog.m_editWidth.GetWidget(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(dialog.GetWidget()->isVisible());
    EXPECT_EQ(dialog.m_editCount.GetWindowText(), L"16") << "31 mm of 2 mm slices: 15.5 rounds up";
    EXPECT_EQ(dialog.m_editWidth.GetWindowText(), L"32.000");
    EXPECT_EQ(dialog.m_data.m_iCount, 16);
    // The test ends the dialog itself, having already seen that it was still visible after Enter.
    dialog.EndDialog(IDCANCEL);
  });
  EXPECT_EQ(result, IDCANCEL);
}

TEST_F(ResliceDialogTest, PreviewReachesTheSliceWindows) {
  // Declared before the dialog and so destroyed after it: the dialog holds plain pointers to these
  // windows.
  SliceWindow windows[3];
  for (SliceWindow& w : windows) ASSERT_TRUE(w.Create(nullptr, RECT{0, 0, 20, 20}, 0, false));
  CZRKDResliceDialog dialog(nullptr, 80, 80, 1);
  dialog.m_data.CopyFrom(ValidRecord({2.0}));
  dialog.m_apwndPreview = {&windows[0], &windows[1], &windows[2]};
  ctltest::RunModal(dialog, [&] {
    dialog.m_radioCount.Click();
    // Opening the dialog and clicking the count radio may already have sent previews, so the lists
    // are emptied just before the click under test.
    for (SliceWindow& w : windows) w.calls.clear();
    dialog.m_checkX.Click();
    // The windows receive the address of the dialog's own record, so it must stay alive while they
    // show it.
    const CSeriesData* p = &dialog.m_data;
    // X to the third and second window (cursor 1); Y and Z unticked send no series.
    ASSERT_EQ(windows[0].calls.size(), 2u);
    EXPECT_EQ(windows[0].calls[0].series, nullptr);
    EXPECT_EQ(windows[1].calls[0].series, p);
    EXPECT_EQ(windows[1].calls[0].bits, 1);
    EXPECT_EQ(windows[2].calls[0].series, p);
    EXPECT_EQ(windows[2].calls[0].bits, 1);
    EXPECT_EQ(windows[2].calls[1].series, nullptr);
    EXPECT_EQ(windows[2].calls[1].bits, 2);
    for (SliceWindow& w : windows) w.calls.clear();
    // Cancel sends a single message with a null series and bits 3, which is 1 | 2, so one call
    // covers both cursors.
    dialog.m_btnCancel.Click();
  });
  for (SliceWindow& w : windows) {
    ASSERT_EQ(w.calls.size(), 1u) << "Cancel clears both series";
    EXPECT_EQ(w.calls[0].series, nullptr);
    EXPECT_EQ(w.calls[0].bits, 3);
  }
}

}  // namespace
