// The panels' form view base: which hints refresh the controls, and the save drop-down by the
// document's quick-save template.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/testsupport/QtTestApp.h"
#include "platform/testsupport/RegistryValues.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/document/SellanDoc.h"
#include "viewer/windows/BaseFormView.h"

namespace base_form_view {

class Panel : public CBaseFormView {
 public:
  void UpdateControls() override { ++updates; }
  void OnPaint() override { ++paints; }
  int updates = 0, paints = 0;
};

TEST(BaseFormView, BusyHintsRefreshTheControlsAndZeroRepaints) {
  orvtest::QtApp();
  orvtest::ScopedRegistry registry;
  CSellanDoc doc;
  Panel panel;
  ASSERT_TRUE(panel.Create(nullptr, CRect(0, 0, 200, 100), 1, true));
  doc.AddView(&panel);
  panel.GetWidget()->show();
  QApplication::processEvents();
  const int paintsBefore = panel.paints;
  doc.UpdateAllViews(nullptr, 0, nullptr);
  QApplication::processEvents();
  EXPECT_EQ(panel.updates, 0);
  EXPECT_GT(panel.paints, paintsBefore);
  for (const LPARAM hint : {LPARAM(0x8000), LPARAM(0x18000), LPARAM(0x4000)}) doc.UpdateAllViews(nullptr, hint, nullptr);
  EXPECT_EQ(panel.updates, 2) << "only hints with 0x8000";

  const std::vector<UINT> menu = {368, 57603, 33731, 33190};
  doc.m_strQuickStateSaveName.clear();
  EXPECT_EQ(panel.FilterSaveCommands(menu), (std::vector<UINT>{368, 57603, 33190}));
  doc.m_strQuickStateSaveName = L"Scan_{now14}";
  EXPECT_EQ(panel.FilterSaveCommands(menu), (std::vector<UINT>{368, 33731, 33190}));
  doc.RemoveView(&panel);
}

}  // namespace base_form_view
