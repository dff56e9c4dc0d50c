// The dialog that names a new filter preset: what it shows, when OK is enabled and what OK gives.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <string>

#include "platform/testsupport/TestSupport.h"
#include "viewer/panels/controls/tests/ControlsTestApp.h"
#include "viewer/panels/presets/EditFilterPresetDialog.h"

namespace edit_filter_preset_dialog {

// The tests set the dialog's members, open it modally and check or edit it from a callback or
// timer that runs inside the modal loop; results are read once that loop has ended. TypeLabel
// replaces the whole label with real key presses, so the dialog reacts as it does to a user. OK
// needs a non-empty label and at least one ticked box, and edits reach the caller only through OK.
void TypeLabel(CEditFilterPresetDialog& dialog, const char* text) {
  auto* pLine = static_cast<QLineEdit*>(dialog.m_label.GetWidget());
  pLine->selectAll();
  // keyClicks sends nothing for an empty text and the old label would stay, so Backspace deletes
  // the selection instead.
  if (*text)
    QTest::keyClicks(pLine, text);
  else
    QTest::keyClick(pLine, Qt::Key_Backspace);
  QCoreApplication::processEvents();
}

class EditFilterPresetDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { ctltest::App(); }
};

TEST_F(EditFilterPresetDialogTest, ShowsTheLabelSelectedAndTheFlags) {
  CEditFilterPresetDialog dialog;
  dialog.m_strLabel = L"Preset";
  dialog.m_bSlice = TRUE;
  dialog.m_bRavo = FALSE;
  ctltest::RunModal(dialog, [&] {
    EXPECT_EQ(dialog.GetTemplateId(), 550u);
    EXPECT_EQ(dialog.GetWindowText(), L"Filter Preset");
    EXPECT_EQ(dialog.GetDlgItem(IDC_PRESET_LABEL), &dialog.m_label);
    EXPECT_EQ(dialog.GetDlgItem(IDC_PRESET_SLICE), &dialog.m_slice);
    EXPECT_EQ(dialog.GetDlgItem(IDC_PRESET_RAVO), &dialog.m_ravo);
    EXPECT_EQ(dialog.m_slice.GetWindowText(), L"Current Slice Settings");
    EXPECT_EQ(dialog.m_ravo.GetWindowText(), L"Volume Rendering Settings");
    EXPECT_EQ(dialog.m_label.GetWindowText(), L"Preset");
    // Starting at -1 shows that GetSel wrote both values; 0 to 6 spans the six letters of
    // "Preset", so typing replaces them.
    int iStart = -1, iEnd = -1;
    dialog.m_label.GetSel(iStart, iEnd);
    EXPECT_EQ(iStart, 0);
    EXPECT_EQ(iEnd, 6);
    EXPECT_EQ(dialog.GetWidget()->focusWidget(), dialog.m_label.GetWidget());
    EXPECT_EQ(dialog.m_slice.GetCheck(), BST_CHECKED);
    EXPECT_EQ(dialog.m_ravo.GetCheck(), BST_UNCHECKED);
    EXPECT_TRUE(dialog.m_ok.IsWindowEnabled());
  });
}

TEST_F(EditFilterPresetDialogTest, OkNeedsALabelAndOneBox) {
  struct Case {
    const char* label;
    bool bSliceClick, bRavoClick;  // clicks on boxes that start ticked
    bool bEnabled;
  };
  // Both boxes start ticked, so a click unticks: after one click the other box still allows OK,
  // after two none is left and OK is disabled even with a label.
  const Case cases[] = {
      {"Bone", false, false, true}, {"", false, false, false},  {"Bone", true, false, true},
      {"Bone", false, true, true},  {"Bone", true, true, false}, {"", true, true, false},
  };
  for (const Case& c : cases) {
    CEditFilterPresetDialog dialog;
    dialog.m_strLabel = L"Preset";
    dialog.m_bSlice = dialog.m_bRavo = TRUE;
    ctltest::RunModal(dialog, [&] {
      TypeLabel(dialog, c.label);
      if (c.bSliceClick) dialog.m_slice.Click();
      if (c.bRavoClick) dialog.m_ravo.Click();
      EXPECT_EQ(dialog.m_ok.IsWindowEnabled() != FALSE, c.bEnabled) << c.label << c.bSliceClick << c.bRavoClick;
    });
  }
  // Ticking a box again enables OK.
  CEditFilterPresetDialog dialog;
  // The flags keep their constructed values here; OK starts disabled only if both are false, and
  // one click is then enough.
  dialog.m_strLabel = L"Preset";
  ctltest::RunModal(dialog, [&] {
    EXPECT_FALSE(dialog.m_ok.IsWindowEnabled());
    dialog.m_ravo.Click();
    EXPECT_TRUE(dialog.m_ok.IsWindowEnabled());
  });
}

TEST_F(EditFilterPresetDialogTest, OkGivesTheLabelAndBoxes) {
  CEditFilterPresetDialog dialog;
  dialog.m_strLabel = L"Preset";
  // m_bRavo keeps its constructed value, so one click on each box must swap the two flags.
  dialog.m_bSlice = TRUE;
  const INT_PTR result = ctltest::RunModal(dialog, [&] {
    TypeLabel(dialog, "Soft tissue");
    dialog.m_slice.Click();
    dialog.m_ravo.Click();
    dialog.m_ok.Click();
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dialog.m_strLabel, L"Soft tissue");
  EXPECT_FALSE(dialog.m_bSlice);
  EXPECT_TRUE(dialog.m_bRavo);
}

TEST_F(EditFilterPresetDialogTest, PromptKeepsItsArgumentsOnCancel) {
  CFilterPresetPrompt prompt;
  std::wstring label = L"Preset";
  BOOL bSlice = TRUE, bRavo = TRUE;
  // The same edits, then Cancel (nothing taken) and OK (both taken).
  const struct {
    CButton CEditFilterPresetDialog::*button;
    bool taken;
    const wchar_t* label;
    BOOL bSlice;
  } cases[] = {
      {&CEditFilterPresetDialog::m_cancel, false, L"Preset", TRUE},
      {&CEditFilterPresetDialog::m_ok, true, L"Other", FALSE},
  };
  // Cancel has to come first: label and bSlice carry over from round to round, and the OK round
  // overwrites them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.taken ? "OK" : "Cancel");
    // Queued before AskFilterPreset blocks, this runs in the dialog's own event loop. The
    // reference to c stays valid because cases outlives the call.
    QTimer::singleShot(0, [&c] {
      if (auto* pDialog = ctltest::ActiveDialog<CEditFilterPresetDialog>()) {
        TypeLabel(*pDialog, "Other");
        pDialog->m_slice.Click();
        (pDialog->*c.button).Click();
      }
    });
    EXPECT_EQ(prompt.AskFilterPreset(label, bSlice, bRavo, nullptr), c.taken);
    EXPECT_EQ(label, c.label);
    EXPECT_EQ(bSlice, c.bSlice);
    EXPECT_TRUE(bRavo);
  }
}

}  // namespace edit_filter_preset_dialog
