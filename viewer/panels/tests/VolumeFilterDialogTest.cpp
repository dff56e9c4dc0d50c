// The volume filter dialog and the filter of a data set opened on an older renderer's state.
#include <gtest/gtest.h>

#include <QTimer>

#include "foundation/Registry/RegistryEx.h"
#include "platform/testsupport/RegistryValues.h"
#include "viewer/panels/VolumeFilterDialog.h"
#include "viewer/panels/controls/tests/ControlsTestApp.h"

namespace volume_filter_dialog {

constexpr const wchar_t* kRavoKey = L"SOFTWARE\\Halvex\\Ravo";

// The three settings as one plain value, in the order filter, binning, radius, so that a test can
// compare them in one expectation.
struct Filter {
  int eFilter, iBinning, iMedian;
};

Filter Of(const CVolumeFilterSettings& s) { return {s.eFilter, s.iBinning, s.iMedian}; }
bool operator==(const Filter& a, const Filter& b) {
  return a.eFilter == b.eFilter && a.iBinning == b.iBinning && a.iMedian == b.iMedian;
}
// GoogleTest finds this by argument lookup and prints a mismatch as, for example, 2/9/2 instead of
// raw bytes.
void PrintTo(const Filter& f, std::ostream* os) { *os << f.eFilter << "/" << f.iBinning << "/" << f.iMedian; }

// The stored LegacyRavoFilter values, or nothing.
bool StoredFilter(Filter& f) {
  CVolumeFilterSettings s(0, 0, 0);
  // On failure f keeps what the caller put there, so check the result before using it.
  if (!s.LoadRegistry(kLegacyRavoFilterKey)) return false;
  f = Of(s);
  return true;
}

class VolumeFilterDialogFixture : public ::testing::Test {
 protected:
  void SetUp() override { ctltest::App(); }
  orvtest::ScopedRegistry registry;
};

TEST_F(VolumeFilterDialogFixture, MeanDisablesTheRadiusAndOkTakesClampedValues) {
  CVolumeFilterDialog dialog(nullptr);
  dialog.m_settings = CVolumeFilterSettings(CVolumeFilterSettings::FILTER_MEDIAN, 3, 4);
  // The lambda runs while the dialog is open; the settings are examined after the modal call has
  // returned.
  const INT_PTR result = ctltest::RunModal(dialog, [&] {
    EXPECT_EQ(dialog.m_editMedian.GetWindowText(), L"4");
    EXPECT_EQ(dialog.m_editBinning.GetWindowText(), L"3");
    EXPECT_TRUE(dialog.m_editMedian.IsWindowEnabled());
    EXPECT_EQ(dialog.m_checkDontAsk.GetCheck(), BST_CHECKED);
    // Choosing "Mean" disables the radius, "Median" enables it again.
    for (const auto& [index, enabled] : {std::pair{0, false}, std::pair{1, true}, std::pair{0, false}}) {
      dialog.m_comboFilter.SetCurSel(index);
      // As in Win32, selecting an entry from code sends no change notification, so the handler is
      // called by hand. The last pass leaves "Mean" selected, and that is what OK takes.
      dialog.OnSelChangeFilterType();
      EXPECT_EQ(dialog.m_editMedian.IsWindowEnabled() != FALSE, enabled);
      EXPECT_EQ(dialog.m_spinMedian.IsWindowEnabled() != FALSE, enabled);
    }
    dialog.m_editBinning.SetWindowText(L"6");
    dialog.m_checkDontAsk.SetCheck(BST_UNCHECKED);
    dialog.m_buttonOK.Click();
  });
  EXPECT_EQ(result, IDOK);
  // The radius stays 4 although its field is disabled.
  EXPECT_EQ(Of(dialog.m_settings), (Filter{CVolumeFilterSettings::FILTER_MEAN, 6, 4}));
  EXPECT_FALSE(dialog.m_bDontAskAgain);
}

TEST_F(VolumeFilterDialogFixture, UnknownFilterSelectsNothingAndCancelKeepsTheSettings) {
  CVolumeFilterDialog dialog(nullptr);
  dialog.m_settings = CVolumeFilterSettings(7, 2, 1);
  const INT_PTR result = ctltest::RunModal(dialog, [&] {
    EXPECT_EQ(dialog.m_comboFilter.GetCurSel(), CB_ERR);
    EXPECT_FALSE(dialog.m_editMedian.IsWindowEnabled());
    // No button is pressed and the run ends as IDCANCEL, so the typed 5 is dropped and the binning
    // remains 2.
    dialog.m_editBinning.SetWindowText(L"5");
  });
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(Of(dialog.m_settings), (Filter{7, 2, 1}));
}

TEST_F(VolumeFilterDialogFixture, LegacyFilterComesFromTheStoredKeyThenTheOlderRendererThenTheDialog) {
  // A stored choice wins, unchecked.
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, kLegacyRavoFilterKey, L"iBinning", 9);
  // A competing value that must be ignored. The stored key holds only the binning, so the filter
  // and the radius come out as 2, and the 9 is returned without being limited.
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, kRavoKey, L"iBinningVolumeSlice", 3);
  EXPECT_EQ(Of(LoadLegacyRavoFilterSettings()), (Filter{2, 9, 2}));
}

TEST_F(VolumeFilterDialogFixture, OlderRendererValuesAreLimitedAndStored) {
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, kRavoKey, L"iBinningVolumeSlice", 9);
  // Stored as an unsigned DWORD, -3 has to be read back as signed to end at the lower limit 0. The
  // binning of 9 is cut to 6, and the limited values are what gets saved.
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, kRavoKey, L"iFilterRadiusSlice", static_cast<DWORD>(-3));
  EXPECT_EQ(Of(LoadLegacyRavoFilterSettings()), (Filter{2, 6, 0}));
  Filter stored{};
  ASSERT_TRUE(StoredFilter(stored));
  EXPECT_EQ(stored, (Filter{2, 6, 0}));
}

TEST_F(VolumeFilterDialogFixture, WithoutValuesTheDialogAsks) {
  struct Case {
    bool ok, dontAsk;
    Filter expected;
    bool stored;
  };
  const Case cases[] = {
      {true, true, {1, 4, 2}, true},
      {true, false, {1, 4, 2}, false},
      {false, true, {2, 2, 2}, false},  // Cancel: the suggestion
  };
  for (const Case& c : cases) {
    // A new registry scope for each case; otherwise the choice stored by the first would answer
    // the second without a dialog.
    orvtest::ScopedRegistry fresh;
    CRegistryEx(HKEY_CURRENT_USER, kRavoKey, 1);  // the older renderer's key without the values
    bool bAsked = false;
    // Queued before the load because that call blocks in the dialog's own event loop, where the
    // timer then fires. The captured locals are still alive at that point.
    QTimer::singleShot(0, [&] {
      auto* pDialog = ctltest::ActiveDialog<CVolumeFilterDialog>();
      ASSERT_NE(pDialog, nullptr);
      bAsked = true;
      EXPECT_EQ(Of(pDialog->m_settings), (Filter{2, 2, 2}));
      pDialog->m_comboFilter.SetCurSel(1);
      pDialog->OnSelChangeFilterType();
      pDialog->m_editBinning.SetWindowText(L"4");
      pDialog->m_checkDontAsk.SetCheck(c.dontAsk ? BST_CHECKED : BST_UNCHECKED);
      if (c.ok)
        pDialog->m_buttonOK.Click();
      else
        pDialog->EndDialog(IDCANCEL);
    });
    EXPECT_EQ(Of(LoadLegacyRavoFilterSettings()), c.expected);
    EXPECT_TRUE(bAsked);
    Filter stored{};
    // Saving needs both OK and the checked box. The second case returns the answer without keeping
    // it, and the third stores nothing although the box is checked.
    EXPECT_EQ(StoredFilter(stored), c.stored);
    if (c.stored) {
      EXPECT_EQ(stored, c.expected);
    }
  }
}

}  // namespace volume_filter_dialog
