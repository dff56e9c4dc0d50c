// The cross-section view's context menu: a right click on a window reaches menu 156, whose
// galleries and "Custom..." items change the curve's values and the document's menus.
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "CrossSectionViewTestSupport.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/ui/core/ResourceModule.h"
#include "platform/ui/core/StringTable.h"
#include "platform/uikit/Gallery.h"
#include "viewer/panels/controls/CustomValueDialogs.h"
#include "viewer/slices/SliceValueMenus.h"

namespace xsectest {

namespace {

bool HasCommand(const CMenu& menu, UINT id) {
  for (int i = 0; i < menu.GetMenuItemCount(); ++i) {
    if (const CMenu* pSub = menu.GetSubMenu(i)) {
      if (HasCommand(*pSub, id)) return true;
    } else if (menu.GetMenuItemID(i) == id) {
      return true;
    }
  }
  return false;
}

// Clicks the gallery item of the value in the document's gallery of the command.
void ClickGalleryValue(CSellanDoc& doc, UINT nID, double value) {
  auto* pGallery = dynamic_cast<CXTPControlGallery*>(doc.CreateCustomMenuGallery(nID));
  ASSERT_NE(pGallery, nullptr);
  CXTPControlGalleryItems* pItems = pGallery->GetItems();
  for (int i = 0; i < pItems->GetItemCount(); ++i)
    if (const auto* p = std::any_cast<double>(&pItems->GetItem(i)->GetPayload()); p && std::fabs(*p - value) < 1e-9) {
      pGallery->resize(200, 400);
      QTest::mouseClick(pGallery, Qt::LeftButton, {}, pGallery->GetItemRect(i).center());
      delete pGallery;
      return;
    }
  delete pGallery;
  FAIL() << "no item " << value;
}

}  // namespace

TEST_F(CrossSectionViewTest, RightClickOnAWindowOpensMenu156AndItsCommandsChangeTheCurve) {
  doc->InitCustomMenus(nullptr);
  curve->m_iCrossSectionVersion = 1;
  MakeRendered(5, 500, 200, 40, 30);
  curve->SetCurrentCrossSection(2, TRUE);
  bool bFlipOffered = false;
  view->choose = [&](const CMenu& menu) {
    bFlipOffered = HasCommand(menu, 33359) && HasCommand(menu, 33742) && HasCommand(menu, 33629);
    return 33359u;
  };
  // The right button on window 3 in the select tool: pressed and released, the menu follows.
  doc->SetToolMode(1, 0);
  const auto rightClick = [&](int index) {
    QWidget* pWidget = view->GetWindow(index)->GetWidget();
    ASSERT_NE(pWidget, nullptr);
    const std::size_t before = view->menus.size();
    for (int click = 0; click < 2 && view->menus.size() == before; ++click) {
      QTest::mouseClick(pWidget, Qt::RightButton, {}, pWidget->rect().center());
      for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }
    ASSERT_EQ(view->menus.size(), before + 1);
  };
  rightClick(3);
  EXPECT_TRUE(bFlipOffered);
  EXPECT_EQ(curve->m_iCurrentCrossSection, 3) << "the clicked cross-section became current";
  EXPECT_TRUE(curve->m_bCrossSectionNormalReversed) << "Flip chosen";
  EXPECT_EQ(doc->GetActiveObject(), curve) << "the menu selects the curve";

  // The thickness gallery: the next request carries the clicked value.
  view->AnswerAll(40, 30);
  ClickGalleryValue(*doc, 33629, 2.0);
  view->choose = [](const CMenu&) { return 33629u; };
  rightClick(3);
  ASSERT_FALSE(view->requests.empty());
  EXPECT_FLOAT_EQ(view->requests.back().plane.fLayerThickness, 2.0f);
  view->AnswerAll(40, 30);

  // The visible-count gallery in the strip; the interval gallery of the selected curve.
  ClickGalleryValue(*doc, 33742, 7);
  view->choose = [](const CMenu&) { return 33742u; };
  rightClick(3);
  EXPECT_EQ(curve->m_iCrossSectionNum, 7);
  ClickGalleryValue(*doc, 33634, 5.0);
  view->choose = [](const CMenu&) { return 33634u; };
  rightClick(3);
  EXPECT_DOUBLE_EQ(data->GetInterval(), 5.0);

  // The galleries' update rules check the item of the current value.
  CCmdUI update(33629);
  EXPECT_TRUE(view->OnCmdMsg(33629, CN_UPDATE_COMMAND_UI, &update));
  const CXTPControlGalleryItems* pThickness = doc->GetNumberMenu(33629)->m_pGalleryItems;
  ASSERT_GE(pThickness->GetSelectedItem(), 0);
  EXPECT_DOUBLE_EQ(std::any_cast<double>(pThickness->GetItem(pThickness->GetSelectedItem())->GetPayload()), 2.0);
  CCmdUI interval(33634);
  EXPECT_TRUE(view->OnCmdMsg(33634, CN_UPDATE_COMMAND_UI, &interval));
  const CXTPControlGalleryItems* pInterval = doc->GetNumberMenu(33634)->m_pGalleryItems;
  ASSERT_GE(pInterval->GetSelectedItem(), 0);
  EXPECT_DOUBLE_EQ(std::any_cast<double>(pInterval->GetItem(pInterval->GetSelectedItem())->GetPayload()), 5.0);
  // Without a selected curve the interval and dimensions have nothing to change.
  doc->SelectObject(nullptr);
  CCmdUI dimensions(33637);
  EXPECT_TRUE(view->OnCmdMsg(33637, CN_UPDATE_COMMAND_UI, &dimensions));
  EXPECT_EQ(dimensions.m_enabled, std::optional<bool>(false));
}

// "Custom..." over the document's menu: an entry added in the menu's edit dialog reaches the
// document's menu, its gallery and its file; the value taken applies.
TEST_F(CrossSectionViewTest, CustomThicknessEditsTheDocumentsMenu) {
  const std::filesystem::path base = orvtest::MakeTempDir("xsec-menus");
  std::filesystem::create_directories(base / "CustomMenu");
  orvtest::SetRegistryString(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Settings", L"strCustomMenuFolder",
                             orvtest::W(base));
  doc->InitCustomMenus(nullptr);
  const int before = doc->GetNumberMenu(33629)->GetSize();
  MakeRendered(3, 500, 200, 40, 30);
  // The dialog's texts come from the string table, the program's resource module first.
  plat::ui::SetResourceModule(plat::ui::ResourceModule::Parse("[Strings]\n478=Eigene Dicke\n426=Dickenmen\xc3\xbc\n", L"x"));
  QTimer::singleShot(0, [&] {
    auto* pDialog = dynamic_cast<CCustomDoubleDialog*>(CWnd::FromWidget(QApplication::activeModalWidget()));
    ASSERT_NE(pDialog, nullptr);
    EXPECT_EQ(pDialog->m_strTitle, L"Eigene Dicke");
    EXPECT_EQ(pDialog->m_strEditTitle, L"Dickenmen\u00fc");
    EXPECT_EQ(pDialog->m_strLabel, L"Thickness:") << "not in the module: the built-in text";
    EXPECT_EQ(pDialog->m_menu.GetSize(), before) << "seeded with the document's menu";
    pDialog->m_menu.AddItem(L"1.7mm", 1.7);
    auto* line = static_cast<QLineEdit*>(pDialog->m_edit.GetWidget());
    line->setFocus();
    line->selectAll();
    QTest::keyClicks(line, "1.7");
    QCoreApplication::processEvents();
    pDialog->m_ok.Click();
  });
  view->OnCmdMsg(33630, CN_COMMAND, nullptr);
  plat::ui::SetResourceModule(nullptr);
  EXPECT_EQ(doc->GetNumberMenu(33629)->GetSize(), before + 1);
  EXPECT_EQ(doc->GetNumberMenu(33629)->m_pGalleryItems->GetItemCount(), before + 1);
  const std::string saved = orvtest::ReadFile(base / "CustomMenu" / "Thickness_CrossSection.xml");
  EXPECT_NE(saved.find("label=\"1.7mm\" value=\"1.7\""), std::string::npos) << saved;
  ASSERT_FALSE(view->requests.empty());
  EXPECT_NEAR(view->requests.back().plane.fLayerThickness, 1.7, 1e-6);
}

// "Show Mid-sagittal Line" of the views' menus turns the view's curve's line off and on again, the
// curve's views told twice each time; without a valid curve the item is disabled.
TEST_F(CrossSectionViewTest, ShowMidSagittalLineTogglesTheCurvesLine) {
  MakeRendered(3, 500, 200, 40, 30);
  curve->m_dmmMidSagittalLinePos = 5;
  curve->ShowMidSagittalLine(TRUE);
  ASSERT_TRUE(curve->IsMidSagittalLineShown());
  CHintRecorder other;
  curve->RegisterView(&other);
  for (const bool shown : {false, true}) {
    ASSERT_TRUE(view->OnCmdMsg(33357, CN_COMMAND, nullptr));
    EXPECT_EQ(curve->IsMidSagittalLineShown() != FALSE, shown);
    EXPECT_TRUE(curve->m_bMidSagittalLineEnabled) << "the setting's flag is left alone";
    view->AnswerAll(40, 30);  // the images asked for again; the document is no longer busy
    CCmdUI state(33357);
    ASSERT_TRUE(view->OnCmdMsg(33357, CN_UPDATE_COMMAND_UI, &state));
    EXPECT_EQ(state.m_enabled, std::optional<bool>(true));
    EXPECT_EQ(state.m_check, std::optional<int>(shown ? 1 : 0));
  }
  EXPECT_GE(other.Count(0x200006), 2);
  EXPECT_GE(other.Count(0x81), 2);
  curve->UnregisterView(&other);
  curve->m_bCalculated = FALSE;
  CCmdUI state(33357);
  ASSERT_TRUE(view->OnCmdMsg(33357, CN_UPDATE_COMMAND_UI, &state));
  EXPECT_EQ(state.m_enabled, std::optional<bool>(false));
}

}  // namespace xsectest
