// Custom value menus: the built-in defaults, the file form read back, the thickness step and the
// gallery sizes.
#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testsupport/References.h"
#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "platform/uikit/Gallery.h"
#include "viewer/core/ViewerGlobals.h"
#include "viewer/panels/controls/CustomMenu.h"
#include "viewer/panels/controls/GalleryItemMenu.h"
#include "viewer/panels/controls/tests/ControlsTestApp.h"

namespace custom_menu_files {

// One path under two roots: the precision flag is set under HKEY_LOCAL_MACHINE, the row limit
// under HKEY_CURRENT_USER.
const wchar_t kSettings[] = L"SOFTWARE\\Halvex\\Orvella\\Settings";

// Needs only GetSize and GetAt(i).strLabel, so it serves the menus of numbers and those of sizes
// alike.
template <class Menu>
std::vector<std::wstring> Labels(const Menu& menu) {
  std::vector<std::wstring> labels;
  for (int i = 0; i < menu.GetSize(); ++i) labels.push_back(menu.GetAt(i).strLabel);
  return labels;
}

// Values in menu order; they are compared exactly, without a tolerance.
std::vector<double> Values(const CCustomMenuDouble& menu) {
  std::vector<double> values;
  for (int i = 0; i < menu.GetSize(); ++i) values.push_back(menu.GetAt(i).value);
  return values;
}

// The name given to the constructor selects the table that LoadDefault reads. Comparing whole
// lists fixes the number and the order of the entries too.
TEST(CustomMenuDefaults, EveryMenuLoadsItsTable) {
  struct Case {
    const wchar_t* name;
    std::vector<double> values;
  };
  // Shared by the three menus that are expected to start out the same.
  const std::vector<double> thickness = {0, 0.5, 1, 2, 4, 8, 12};
  for (const Case& c : {Case{L"Thickness_Axial", thickness}, Case{L"thickness_xyz", thickness},
                        Case{L"Thickness_CrossSection", thickness},
                        Case{L"Thickness_Panorama", {0, 0.5, 1, 5, 8, 10, 15, 20, 30}},
                        Case{L"Interval_SLNR", {0.5, 1, 2, 5, 10}},
                        Case{L"Visible_CrossSections", {1, 3, 5, 7, 9, 11, 13, 15}}}) {
    CCustomMenuDouble menu(c.name);
    EXPECT_TRUE(menu.LoadDefault()) << orvtest::Narrow(c.name);
    EXPECT_EQ(Values(menu), c.values) << orvtest::Narrow(c.name);
  }
  CCustomMenuDouble axial(L"Thickness_Axial");
  axial.LoadDefault();
  // Index 1, since the table begins with the entry for 0.
  EXPECT_EQ(axial.GetAt(1).strLabel, L"0.5mm");
  CCustomMenuPointF dimensions(L"Dimensions_SLNR");
  ASSERT_TRUE(dimensions.LoadDefault());
  EXPECT_EQ(Labels(dimensions),
            (std::vector<std::wstring>{L"5 x 7mm", L"10 x 15mm", L"20 x 30mm", L"30 x 40mm", L"40 x 60mm"}));
  // The first number of the label is x and the second y: "40 x 60mm" gives (40, 60).
  EXPECT_EQ(dimensions.GetAt(4).value.x, 40);
  EXPECT_EQ(dimensions.GetAt(4).value.y, 60);
  // A name without a table is reported by the return value and leaves the menu empty.
  CCustomMenuDouble unknown(L"Thickness_Other");
  EXPECT_FALSE(unknown.LoadDefault());
  EXPECT_EQ(unknown.GetSize(), 0);
}

TEST(CustomMenuDefaults, TheDefaultFilesAreWellFormed) {
  ORVTEST_REQUIRE_PROGRAM("xmllint");
  // Goes up two levels from the test data folder: /r/tests/data would lead to /r/menus.
  const std::filesystem::path folder = std::filesystem::path(ORVELLA_TEST_DATA).parent_path().parent_path() / "menus";
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string out;
    // xmllint writes its complaints to the error stream; 2>&1 brings them into out, so that a
    // failure shows them.
    EXPECT_EQ(orvtest::RunCommand("xmllint --noout " + orvtest::Quote(entry.path()) + " 2>&1", &out), 0) << out;
    ++files;
  }
  // As many files as the test above loads menus by name. The count also catches an empty folder,
  // for which the loop would check nothing; a new default file needs a new number here.
  EXPECT_EQ(files, 7);
}

TEST(CustomMenuFiles, ReadingAppendsAndReadsNumbersLeniently) {
  CCustomMenuDouble menu;
  menu.AddItem(L"first", 1);
  // The name of the root element does not matter. A MenuItem without a value gives 0, an element
  // of another name is skipped, "2.5mm" is read up to its unit as 2.5, and "abc" gives 0. The
  // entry added before stays in front.
  ASSERT_TRUE(menu.Load(L"<Any><MenuItem label=\"none\"/><Other label=\"x\" value=\"3\"/>"
                        L"<MenuItem label=\"unit\" value=\"2.5mm\"/><MenuItem label=\"text\" value=\"abc\"/></Any>"));
  EXPECT_EQ(Labels(menu), (std::vector<std::wstring>{L"first", L"none", L"unit", L"text"}));
  EXPECT_EQ(Values(menu), (std::vector<double>{1, 0, 2.5, 0}));
  EXPECT_FALSE(menu.Load(L"<Broken><MenuItem"));
  EXPECT_EQ(menu.GetSize(), 4) << "a malformed text changes nothing";
  // With four entries, 4 is the first index past the end and -1 lies before the start; either one
  // makes the whole swap do nothing.
  menu.SwapItems(0, 4);
  menu.SwapItems(-1, 2);
  EXPECT_EQ(menu.GetAt(0).strLabel, L"first") << "indices outside the menu are ignored";
  menu.SwapItems(0, 3);
  EXPECT_EQ(menu.GetAt(0).strLabel, L"text");

  // Written and read back; an empty menu deletes the file.
  const auto dir = orvtest::MakeTempDir("menu-files");
  const std::wstring path = orvtest::W(dir / "m.xml");
  // The menu saved here holds the swapped order, so reading it back also shows that the order is
  // kept.
  ASSERT_TRUE(menu.Save(path));
  CCustomMenuDouble back;
  ASSERT_TRUE(back.LoadFile(path));
  EXPECT_EQ(Values(back), Values(menu));
  // A write that fails (its temporary file's place is taken by a folder) keeps the old file.
  std::filesystem::create_directory(dir / "m.xml.tmp");
  // Holds a different value from the saved menu, so the read below can tell the old file from a
  // replaced one.
  CCustomMenuDouble other;
  other.AddItem(L"other", 7);
  EXPECT_FALSE(other.Save(path));
  CCustomMenuDouble kept;
  ASSERT_TRUE(kept.LoadFile(path));
  EXPECT_EQ(Values(kept), Values(menu));
  // Frees the temporary name again before the next save to the same path.
  std::filesystem::remove(dir / "m.xml.tmp");
  CCustomMenuDouble empty;
  // Deleting the file counts as success. Reading the path afterwards fails, as there is no file.
  EXPECT_TRUE(empty.Save(path));
  EXPECT_FALSE(std::filesystem::exists(dir / "m.xml"));
  EXPECT_FALSE(back.LoadFile(path));
}

// With the precision flag a thickness is fitted to whole steps of 0.2: 0 becomes one step, 0.2,
// and 0.5, which is 2.5 steps, becomes 0.4. The caption keeps the nominal value and adds the
// fitted one. Without the flag the step is refused and the entries stay as they are.
TEST(CustomMenuFiles, ThicknessStepRoundsCaptionsAndValues) {
  ctltest::App();
  for (const bool precision : {true, false}) {
    orvtest::ScopedRegistry registry;
    // Each pass begins with fresh globals, so that the flag of the previous pass has no effect on
    // this one.
    ResetViewerGlobals();
    if (precision) orvtest::SetRegistryDword(HKEY_LOCAL_MACHINE, kSettings, L"bEnablePrecisionThicknessValues", 1);
    CCustomMenuDouble menu(L"Thickness_Axial");
    menu.LoadDefault();
    CXTPControlGalleryItems items;
    menu.m_pGalleryItems = &items;
    EXPECT_EQ(menu.SetThicknessStep(0.2), precision ? TRUE : FALSE);
    // The step has to be set first, because captions and payloads are made when the gallery is
    // filled.
    menu.FillGallery(FALSE);
    ASSERT_EQ(items.GetItemCount(), 7);
    if (precision) {
      EXPECT_EQ(items.GetItem(0)->GetCaption(), L"0.0mm (0.200mm)");
      EXPECT_DOUBLE_EQ(std::any_cast<double>(items.GetItem(0)->GetPayload()), 0.2);
      EXPECT_EQ(items.GetItem(1)->GetCaption(), L"0.5mm (0.400mm)");
      EXPECT_DOUBLE_EQ(std::any_cast<double>(items.GetItem(1)->GetPayload()), 0.4);
    } else {
      // A refused step is not stored either.
      EXPECT_EQ(menu.m_dThicknessStep, 0);
      EXPECT_EQ(items.GetItem(1)->GetCaption(), L"0.5mm");
      EXPECT_DOUBLE_EQ(std::any_cast<double>(items.GetItem(1)->GetPayload()), 0.5);
    }
    EXPECT_GE(items.GetItemSize().cx, 100);
    EXPECT_GT(items.GetItemSize().cy, 2);
  }
  // The globals outlast this test, so they are reset for the tests that follow.
  ResetViewerGlobals();
}

TEST(CustomMenuFiles, GalleriesShowAtMostTheLimitOfRows) {
  ctltest::App();
  struct Case {
    int setting;  // -100: no value
    int items;
    int rows;
  };
  // Without a setting 15 of 20 items are visible, 0 and -3 are raised to one row, 20 is taken as
  // it is, and four items need only four rows whatever the limit.
  for (const Case& c : {Case{-100, 20, 15}, Case{0, 20, 1}, Case{-3, 20, 1}, Case{20, 20, 20}, Case{-100, 4, 4}}) {
    orvtest::ScopedRegistry registry;
    // A negative limit is stored as its 32-bit pattern, -3 as 4294967293. It has to be read back
    // as a signed number to end up at 1 and not at a huge limit.
    if (c.setting != -100)
      orvtest::SetRegistryDword(HKEY_CURRENT_USER, kSettings, L"iMaxCustomMenuItems", static_cast<DWORD>(c.setting));
    CCustomMenuDouble menu;
    for (int i = 0; i < c.items; ++i) menu.AddItem(std::to_wstring(i), i);
    auto items = std::make_shared<CXTPControlGalleryItems>(33625);
    menu.m_pGalleryItems = items.get();
    // Filled before the gallery is created, since the height checked below depends on the number
    // and the size of the items.
    menu.FillGallery(FALSE);
    std::unique_ptr<CXTPControlGallery> gallery(CreateMenuGallery(items, 33625, ReadMaxCustomMenuItems()));
    const CSize item = items->GetItemSize();
    EXPECT_EQ(gallery->GetControlSize().cy, c.rows * item.cy + 2) << c.setting;
    EXPECT_EQ(gallery->GetVisibleRows(), c.rows) << c.setting;
    gallery->show();
    // The scroll bar appears only when items are left over, so with 20 items in 20 rows there is
    // none.
    EXPECT_EQ(gallery->IsScrollBarVisible(), c.items > c.rows) << c.setting;
  }
}

// The limit is read once: a later change of the setting is not seen until the next start.
TEST(CustomMenuFiles, TheLimitIsReadOnce) {
  orvtest::ScopedRegistry registry;
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, kSettings, L"iMaxCustomMenuItems", 6);
  // Stores the limit for GetMaxCustomMenuItems; ReadMaxCustomMenuItems goes to the registry on
  // each call. After the setting changes the two differ, 6 against 9.
  SetMaxCustomMenuItems(ReadMaxCustomMenuItems());
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, kSettings, L"iMaxCustomMenuItems", 9);
  EXPECT_EQ(GetMaxCustomMenuItems(), 6);
  EXPECT_EQ(ReadMaxCustomMenuItems(), 9);
  // The lower bound of 1 holds for a limit set directly as well.
  SetMaxCustomMenuItems(-2);
  EXPECT_EQ(GetMaxCustomMenuItems(), 1);
  // The stored limit is shared by the tests of this program; 15 is also what reading gives without
  // a setting.
  SetMaxCustomMenuItems(15);
}


// The menu's gallery holds menu-entry items with their entry's value; the current item is drawn
// with a check mark in its gripper column, the others with an empty column, and every caption
// starts after the column.
TEST(CustomMenuFiles, GalleryItemsLookLikeMenuEntriesAndTheCurrentOneIsChecked) {
  ctltest::App();
  orvtest::ScopedRegistry registry;
  CCustomMenuDouble menu;
  // The cast cuts 2.5 down to 2, so that entry is called "W2". Its value can therefore only come
  // from the entry, not from the label.
  for (const double v : {1.0, 2.5, 4.0}) menu.AddItem(L"W" + std::to_wstring(static_cast<int>(v)), v);
  auto items = std::make_shared<CXTPControlGalleryItems>(33625);
  menu.m_pGalleryItems = items.get();
  menu.FillGallery(FALSE);
  ASSERT_EQ(items->GetItemCount(), 3);
  for (int i = 0; i < 3; ++i) {
    // The typed item gives the value directly; the cast yields null if the gallery was filled with
    // another kind of item.
    const auto* pItem = dynamic_cast<const CGalleryItemMenuData<double>*>(items->GetItem(i));
    ASSERT_NE(pItem, nullptr) << i;
    EXPECT_EQ(pItem->GetValue(), menu.GetAt(i).value);
    EXPECT_EQ(pItem->GetTooltip(), pItem->GetCaption());
  }
  std::unique_ptr<CXTPControlGallery> gallery(CreateMenuGallery(items, 33625, 5));
  // Selected before the picture is taken, as the mark is judged from the drawn pixels.
  items->SetSelectedItem(1);
  const QImage picture = gallery->grab().toImage();
  const QColor gripper = gallery->palette().color(QPalette::Button);
  // Counts the pixels in columns x0 up to but not including x1 of item i that differ from the
  // gripper colour. The top and bottom lines of the item are left out.
  const auto columnPixels = [&](int i, int x0, int x1) {
    const QRect r = gallery->GetItemRect(i);
    int differing = 0;
    for (int y = r.top() + 1; y < r.bottom(); ++y)
      for (int x = r.left() + x0; x < r.left() + x1; ++x) differing += QColor(picture.pixel(x, y)) != gripper;
    return differing;
  };
  EXPECT_EQ(columnPixels(0, 1, CGalleryItemMenu::kGripperWidth - 2), 0) << "unchecked: an empty column";
  // Asks for more than ten pixels and not for an exact number, so the precise shape of the mark is
  // left open.
  EXPECT_GT(columnPixels(1, 1, CGalleryItemMenu::kGripperWidth - 2), 10) << "checked: the mark";
  EXPECT_EQ(columnPixels(2, 1, CGalleryItemMenu::kGripperWidth - 2), 0);
  // The caption lies right of the column.
  const QRect r0 = gallery->GetItemRect(0);
  // Right of the column the background is the base colour, so in the unselected item 0 a differing
  // pixel belongs to the caption.
  const QColor base = gallery->palette().color(QPalette::Base);
  int textPixels = 0;
  for (int y = r0.top(); y <= r0.bottom(); ++y)
    for (int x = r0.left() + CGalleryItemMenu::kGripperWidth; x <= r0.right(); ++x)
      textPixels += QColor(picture.pixel(x, y)) != base;
  EXPECT_GT(textPixels, 0);
}

}  // namespace custom_menu_files
