/*
 * Checks what the annotation classes inherit from C3DObjectBase: numbering, date, uid, lock,
 * colours, menus, property grid and stored settings, together with the date and GUID helpers
 * behind them. A colour can arrive from a grid item, a selector, the colour dialog, another object
 * or the registry, and each route is confirmed through the getters. The object counter and the
 * installed dialog service are shared by the whole process, so the tests compare relative numbers
 * or reset them. The lock blocks grid edits and shortens menus.
 */
#include "viewer/model/ObjectBase.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/testsupport/RegistryValues.h"
#include "platform/testsupport/TestSupport.h"
#include "viewer/model/AnnotationBase.h"
#include "viewer/model/ColorControls.h"
#include "viewer/model/ContextMenu.h"
#include "viewer/model/GuidText.h"
#include "viewer/model/OleDateTime.h"
#include "viewer/model/ProfileBase.h"
#include "viewer/model/PropertyItem.h"

namespace {

// Reads a value directly through the registry API, without going through LoadSettings, so a test
// can tell which of two keys really holds it. A missing key and a stored zero both return 0; only
// found tells them apart.
DWORD ObjectBaseReadRaw(plat::HKEY root, const std::wstring& key, const std::wstring& name, bool& found) {
  plat::HKEY h = nullptr;
  // Cleared before the first return, since callers reuse one variable and a true from an earlier
  // call would otherwise survive a missing key.
  found = false;
  if (plat::RegOpenKeyExW(root, key.c_str(), 0, plat::KEY_READ, &h) != plat::ERROR_SUCCESS) return 0;
  // size goes in as the capacity of value and comes back as the stored length. Data longer than 4
  // bytes makes the query fail, which leaves found false.
  DWORD type = 0, value = 0, size = 4;
  found = plat::RegQueryValueExW(h, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
          plat::ERROR_SUCCESS;
  plat::RegCloseKey(h);
  return value;
}

// Takes the place of the colour dialog: it answers at once with a prepared result and keeps the
// two colours it was opened with, so that a test can check them.
class ObjectBaseColorDialog : public IColorDialogService {
 public:
  BOOL DoModal(COLORREF clrNew, COLORREF clrCurrent, DWORD, COLORREF& clrChosen) override {
    shownNew = clrNew;
    shownCurrent = clrCurrent;
    ++calls;
    // On cancel clrChosen stays untouched, so a caller must look at the return value before using
    // the colour.
    if (!ok) return FALSE;
    clrChosen = answer;
    return TRUE;
  }
  BOOL ok = TRUE;
  COLORREF answer = 0;
  COLORREF shownNew = 0, shownCurrent = 0;
  int calls = 0;
};

}  // namespace

TEST(ObjectBase, CommentsCountObjectsAndRestartAfterReset) {
  C3DObjectBase first;
  C3DObjectBase second(L"<state/>");
  // Only the difference is checked, because objects made by earlier tests in the same process have
  // already moved the counter.
  EXPECT_EQ(std::stol(second.szComments), std::stol(first.szComments) + 1);
  // Every class of the hierarchy counts on the same counter.
  CAnnotationBase third;
  EXPECT_EQ(std::stol(third.szComments), std::stol(second.szComments) + 1);
  EXPECT_EQ(second.strVolumeState, L"<state/>");
  EXPECT_TRUE(first.strVolumeState.empty());

  // The counter is raised before it is used, so setting it to 0 makes the next object number 1.
  C3DObjectBase::SetObjectCounter(0);
  C3DObjectBase afterReset;
  EXPECT_EQ(afterReset.szComments, L"1");
  EXPECT_EQ(afterReset.GetComments(), L"1");
}

TEST(ObjectBase, DefaultsAndDate) {
  // Two clock readings enclose the construction, so the date can be checked without knowing the
  // time of the run.
  const COleDateTime before = COleDateTime::GetCurrentTime();
  C3DObjectBase object;
  const COleDateTime after = COleDateTime::GetCurrentTime();
  EXPECT_EQ(object.dtDate.GetStatus(), COleDateTime::valid);
  EXPECT_GE(object.dtDate.m_dt, before.m_dt);
  EXPECT_LE(object.dtDate.m_dt, after.m_dt);
  // Whole seconds.
  EXPECT_DOUBLE_EQ(object.dtDate.m_dt * 86400.0, std::round(object.dtDate.m_dt * 86400.0));
  EXPECT_TRUE(object.IsVisible());
  EXPECT_FALSE(object.IsLocked());
  EXPECT_EQ(object.GetLineColor(), 0u);
  EXPECT_EQ(object.GetPointColor(), 0u);
  EXPECT_EQ(object.version, 1);
  EXPECT_EQ(object.GetRenderingMethod(), 1);
  EXPECT_EQ(object.GetXML(), L"");
}

TEST(ObjectBase, GuidTextIsLowerCaseAndUnique) {
  // The fixed 4 and the group starting with 8, 9, a or b are the version and variant marks of a
  // random UUID. regex_match needs the whole text to fit, so braces or capitals would fail.
  const std::wregex form(L"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::wstring> seen;
  for (int i = 0; i < 500; ++i) {
    const std::wstring text = CreateGuidString();
    ASSERT_TRUE(std::regex_match(text, form)) << std::string(text.begin(), text.end());
    // The set drops duplicates, so a final size of 500 means that no text came up twice.
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 500u);
  // Fields as numbers, the last eight bytes in storage order.
  const plat::Guid guid{0x0A1B2C3D, 0x4E5F, 0x6A7B, {0x8C, 0x9D, 0xAE, 0xBF, 0xC0, 0xD1, 0xE2, 0xF3}};
  // The leading zero of 0x0A1B2C3D is kept. The first two of the eight bytes, 8C and 9D, form the
  // fourth group and the other six the last one.
  EXPECT_EQ(FormatGuidLower(guid), L"0a1b2c3d-4e5f-6a7b-8c9d-aebfc0d1e2f3");
  C3DObjectBase a, b;
  EXPECT_TRUE(std::regex_match(a.uid, form));
  EXPECT_NE(a.uid, b.uid);
}

TEST(ObjectBase, OleDateTimeFieldsValidityAndText) {
  struct Case {
    int y, mo, d, h, mi, s;
    double dt;
  };
  // Day counts of known OLE dates (1899-12-30 is day 0; the fraction is the time of day on either
  // side of it).
  const std::vector<Case> cases = {
      {1899, 12, 30, 0, 0, 0, 0.0},      {1900, 1, 1, 0, 0, 0, 2.0},       {1899, 12, 29, 6, 0, 0, -1.25},
      {2000, 2, 29, 12, 0, 0, 36585.5}, {2026, 12, 14, 18, 0, 0, 46370.75}, {100, 1, 1, 0, 0, 0, -657434.0},
  };
  for (const Case& c : cases) {
    // Before day 0 the fraction still counts forward in time but is attached to the negative day:
    // 1899-12-29 at 06:00 is -1.25, not -0.75. Noon on 2000-02-29 ends in .5 in the usual way.
    COleDateTime dt(c.y, c.mo, c.d, c.h, c.mi, c.s);
    ASSERT_EQ(dt.GetStatus(), COleDateTime::valid);
    EXPECT_DOUBLE_EQ(dt.m_dt, c.dt) << c.y << "-" << c.mo << "-" << c.d;
    // The way back from the number to the fields, which must undo the same rule for negative days.
    const COleDateTime back(c.dt);
    EXPECT_EQ(back.GetYear(), c.y);
    EXPECT_EQ(back.GetMonth(), c.mo);
    EXPECT_EQ(back.GetDay(), c.d);
    EXPECT_EQ(back.GetHour(), c.h);
  }
  // Single-digit fields are chosen so that the zero padding shows.
  EXPECT_EQ(COleDateTime(2024, 3, 5, 7, 8, 9).Format(L"%Y.%m.%d.%H.%M.%S"), L"2024.03.05.07.08.09");
  // Fields out of range make the value invalid.
  for (const auto& bad : std::vector<std::vector<int>>{
           {2023, 2, 29, 0, 0, 0}, {99, 1, 1, 0, 0, 0}, {10000, 1, 1, 0, 0, 0}, {2024, 13, 1, 0, 0, 0},
           {2024, 1, 1, 24, 0, 0}, {2024, 1, 1, 0, 60, 0}, {2024, 1, 1, 0, 0, 60}}) {
    // Each row breaks one field: 29 February in a common year, a year below 100 or above 9999,
    // month 13, hour 24, minute 60, second 60. A failure is reported by the return value 1 and
    // also stays in the object as its status.
    COleDateTime dt;
    EXPECT_EQ(dt.SetDateTime(bad[0], bad[1], bad[2], bad[3], bad[4], bad[5]), 1);
    EXPECT_EQ(dt.GetStatus(), COleDateTime::invalid);
    EXPECT_EQ(dt.Format(L"%Y"), L"Invalid DateTime");
    EXPECT_EQ(dt.GetYear(), -1);
  }
  COleDateTime none;
  // Null is a state apart from invalid: it formats as empty text instead of an error text.
  none.SetStatus(COleDateTime::null);
  EXPECT_EQ(none.Format(L"%Y"), L"");
}

TEST(ObjectBase, TypeMenuAndIconTableOfTheClassesPresent) {
  struct Row {
    const CRuntimeClass* cls;
    const wchar_t* typeName;
    int menu;
    int icon;
  };
  // The third row shows that a type name need not be the class name: CProfileBase reports the name
  // of its base. For that reason the runtime class is compared separately below.
  const std::vector<Row> rows = {
      {RUNTIME_CLASS(C3DObjectBase), L"C3DObjectBase", -1, -1},
      {RUNTIME_CLASS(CAnnotationBase), L"CAnnotationBase", -1, 0},
      {RUNTIME_CLASS(CProfileBase), L"CAnnotationBase", -1, 0},
  };
  for (const Row& row : rows) {
    // Created by class name from the registry of serialisable classes.
    std::unique_ptr<CObject> created(CRuntimeClass::CreateObject(row.cls->m_lpszClassName));
    ASSERT_NE(created, nullptr) << row.cls->m_lpszClassName;
    // This check has to stop the test on failure, because the static_cast below relies on it.
    ASSERT_TRUE(created->IsKindOf(RUNTIME_CLASS(C3DObjectBase)));
    EXPECT_EQ(created->GetRuntimeClass(), row.cls);
    EXPECT_EQ(row.cls->m_wSchema, 0u);
    const auto* object = static_cast<const C3DObjectBase*>(created.get());
    EXPECT_EQ(object->GetTypeName(), row.typeName);
    EXPECT_EQ(object->GetContextMenuIndex(), row.menu);
    EXPECT_EQ(object->GetIconIndex(), row.icon);
    EXPECT_TRUE(object->strVolumeState.empty());
  }
  // These three compare direct parents, so a class slipped in between would be noticed, which
  // IsKindOf would not show.
  EXPECT_EQ(RUNTIME_CLASS(CProfileBase)->m_pBaseClass, RUNTIME_CLASS(CAnnotationBase));
  EXPECT_EQ(RUNTIME_CLASS(CAnnotationBase)->m_pBaseClass, RUNTIME_CLASS(C3DObjectBase));
  EXPECT_EQ(RUNTIME_CLASS(C3DObjectBase)->m_pBaseClass, RUNTIME_CLASS(CObject));
}

TEST(ObjectBase, ContextMenuTableAndLockedMenu) {
  const std::unique_ptr<CMenu> menu = CMenu::LoadMenu(IDR_OBJECT_CONTEXT_MENU);
  ASSERT_NE(menu, nullptr);
  // The order counts as much as the texts, since submenus are fetched by position: 0 is Length
  // Line, 3 is Text and 7 is Implant.
  EXPECT_EQ(menu->GetItemTexts(),
            (std::vector<std::wstring>{L"Length Line", L"Angle Line", L"Arrow", L"Text", L"Rectangle", L"Ellipse",
                                       L"Line", L"Implant", L"Nerve Canal", L"Free-hand Line", L"Spline",
                                       L"Line Profile", L"Polygon"}));
  EXPECT_EQ(CMenu::LoadMenu(527), nullptr);

  C3DObjectBase object;
  // Unlocked: the menu stays whole.
  CMenu* length = menu->GetSubMenu(0);
  const std::vector<std::wstring> full = length->GetItemTexts();
  object.UpdateContextMenu(length);
  EXPECT_EQ(length->GetItemTexts(), full);
  // A null menu must be accepted without effect.
  object.UpdateContextMenu(nullptr);

  object.SetLocked(TRUE);
  EXPECT_TRUE(object.bLocked);  // the lock command works through SetLocked
  // The popup is edited in place: the pointer taken before the lock shows the shortened list
  // afterwards. Entries are removed rather than greyed.
  object.UpdateContextMenu(length);
  EXPECT_EQ(length->GetItemTexts(), (std::vector<std::wstring>{L"Show", L"Show Text", L"Lock"}));
  // After the removals the positions have moved up, so the remaining Lock entry is checked by its
  // command as well as its caption.
  EXPECT_EQ(length->GetMenuItemID(2), ID_OBJECT_LOCK);
  // The text menu keeps its alignment popup; the implant menu loses its handle colour.
  CMenu* text = menu->GetSubMenu(3);
  object.UpdateContextMenu(text);
  EXPECT_EQ(text->GetItemTexts(), (std::vector<std::wstring>{L"Show", L"Lock", L"Alignment"}));
  CMenu* implant = menu->GetSubMenu(7);
  object.UpdateContextMenu(implant);
  EXPECT_EQ(implant->GetItemTexts(), (std::vector<std::wstring>{L"Show", L"Show Text", L"Lock", L"Properties..."}));
  // The implant menu carries its own command for Show Text, which must survive the lock just like
  // the general one.
  EXPECT_EQ(implant->GetMenuItemID(1), ID_IMPLANT_SHOW_TEXT);
  object.SetLocked(FALSE);
  EXPECT_FALSE(object.IsLocked());
}

TEST(ObjectBase, PropertyGridItemsAndLockedEdits) {
  C3DObjectBase object;
  // A null category is accepted, as are null items further down.
  object.FillPropertyGrid(nullptr);
  CPropertyGridItem category(CPropertyGridItem::Kind::Category, 0, L"Object");
  object.FillPropertyGrid(&category);
  ASSERT_EQ(category.GetChildCount(), 1);
  const CPropertyGridItem* uid = category.GetChild(0);
  EXPECT_EQ(uid->GetID(), IDS_PROP_DEBUG_UID);
  EXPECT_EQ(uid->GetCaption(), L"(Debug) UID");
  EXPECT_EQ(uid->GetValue(), object.uid);
  EXPECT_TRUE(uid->GetReadOnly());
  EXPECT_TRUE(uid->GetHidden());

  // The items belong to no category. The object picks the colour to change from the item's ID and
  // takes the value from the item.
  CPropertyGridItem color(CPropertyGridItem::Kind::Color, IDS_PROP_COLOR);
  color.SetColor(RGB(1, 2, 3));
  CPropertyGridItem points(CPropertyGridItem::Kind::Color, IDS_PROP_POINTS_COLOR);
  points.SetColor(RGB(4, 5, 6));
  // While the object is locked both edits are dropped and the colours keep their initial 0. The
  // same items are applied again after unlocking, so the lock is the only difference.
  object.SetLocked(TRUE);
  object.OnPropertyGridItemChanged(&color);
  object.OnPropertyGridItemChanged(&points);
  EXPECT_EQ(object.GetLineColor(), 0u);
  EXPECT_EQ(object.GetPointColor(), 0u);
  object.SetLocked(FALSE);
  object.OnPropertyGridItemChanged(&color);
  object.OnPropertyGridItemChanged(&points);
  object.OnPropertyGridItemChanged(nullptr);
  EXPECT_EQ(object.GetLineColor(), RGB(1, 2, 3));
  EXPECT_EQ(object.GetPointColor(), RGB(4, 5, 6));

  // Refresh rebuilds a filled category, and leaves an empty one empty.
  category.GetChild(0)->SetValue(L"stale");
  // The planted text has to give way to the uid while the count stays at 1, so the old item is
  // replaced and not joined by a second one.
  object.RefreshPropertyGrid(&category);
  ASSERT_EQ(category.GetChildCount(), 1);
  EXPECT_EQ(category.GetChild(0)->GetValue(), object.uid);
  CPropertyGridItem empty(CPropertyGridItem::Kind::Category, 0, L"Empty");
  object.RefreshExtendedPropertyGrid(&empty);
  EXPECT_EQ(empty.GetChildCount(), 0);
}

TEST(ObjectBase, ColorCommandsApplyOnlyChanges) {
  C3DObjectBase object;
  object.SetLineColor(RGB(10, 20, 30));
  CColorControl selector(CColorControl::Style::Selector);
  NMCOLORSELECT notify{&selector};
  LRESULT result = 0;
  selector.SetColor(RGB(10, 20, 30));
  // Choosing the current colour returns FALSE, yet the result is set to 1 all the same: the
  // notification counts as handled whether or not anything changed.
  EXPECT_FALSE(object.OnLineColorSelected(&notify, &result));
  EXPECT_EQ(result, 1);
  selector.SetColor(RGB(40, 50, 60));
  result = 0;
  EXPECT_TRUE(object.OnLineColorSelected(&notify, &result));
  EXPECT_EQ(result, 1);
  EXPECT_EQ(object.GetLineColor(), RGB(40, 50, 60));
  // The selector still holds the colour just applied to the line. It counts as a change here
  // because the point colour is compared with its own old value, 0.
  EXPECT_TRUE(object.OnPointColorSelected(&notify, &result));
  EXPECT_EQ(object.GetPointColor(), RGB(40, 50, 60));

  // The colour dialog: cancelled, the same colour, a new colour; none installed is a cancel.
  ObjectBaseColorDialog dialog;
  // The service is kept as a plain pointer to a local object, so it has to be taken out again
  // before the test ends.
  SetColorDialogService(&dialog);
  dialog.ok = FALSE;
  EXPECT_FALSE(object.ChooseLineColor());
  // The dialog opens with the object's present line colour as both the new and the current one.
  EXPECT_EQ(dialog.shownNew, RGB(40, 50, 60));
  EXPECT_EQ(dialog.shownCurrent, RGB(40, 50, 60));
  dialog.ok = TRUE;
  dialog.answer = RGB(40, 50, 60);
  // Confirming the dialog is not enough: an unchanged colour still returns FALSE.
  EXPECT_FALSE(object.ChooseLineColor());
  dialog.answer = RGB(70, 80, 90);
  EXPECT_TRUE(object.ChooseLineColor());
  EXPECT_EQ(object.GetLineColor(), RGB(70, 80, 90));
  EXPECT_TRUE(object.ChoosePointColor());
  EXPECT_EQ(object.GetPointColor(), RGB(70, 80, 90));
  SetColorDialogService(nullptr);
  EXPECT_FALSE(object.ChooseLineColor());

  // Command-bar updates: the control at the index shows the colour; a selector redraws only on a
  // change; an index out of range touches nothing; the command is enabled either way.
  CColorControl button(CColorControl::Style::PopupButton);
  CColorControl selector2(CColorControl::Style::Selector);
  // The last argument is the index of the control to update in the list, here the only one.
  CColorBarCmdUI update(178, {&button}, 0);
  object.UpdateLineColorControl(&update);
  EXPECT_EQ(button.GetColor(), RGB(70, 80, 90));
  EXPECT_EQ(update.m_enabled, std::optional<bool>(true));
  CColorBarCmdUI selectorUpdate(238, {&button, &selector2}, 1);
  object.UpdateLineColorSelector(&selectorUpdate);
  // The second call finds the colour already shown, which is why the redraw count below stays at
  // 1.
  object.UpdateLineColorSelector(&selectorUpdate);
  EXPECT_EQ(selector2.GetColor(), RGB(70, 80, 90));
  EXPECT_EQ(selector2.GetRedrawCount(), 1);
  CColorBarCmdUI outside(258, {&button}, 3);
  // A point colour that differs from the button's makes a wrong write visible: with index 3 and
  // one control, the button must keep 70, 80, 90.
  object.SetPointColor(RGB(1, 1, 1));
  object.UpdatePointColorControl(&outside);
  EXPECT_EQ(button.GetColor(), RGB(70, 80, 90));
  EXPECT_EQ(outside.m_enabled, std::optional<bool>(true));
}

TEST(ObjectBase, CopyFromTakesColoursAndRenderingMethod) {
  C3DObjectBase source, target;
  source.SetLineColor(0x123456);
  source.SetPointColor(0x654321);
  // New objects start with method 1, so the 0 found in the target can only come from the copy.
  source.SetRenderingMethod(0);
  target.CopyFrom(&source);
  EXPECT_EQ(target.GetLineColor(), 0x123456u);
  EXPECT_EQ(target.GetPointColor(), 0x654321u);
  EXPECT_EQ(target.GetRenderingMethod(), 0);
  // The uid is not copied, so the target keeps its own identity.
  EXPECT_NE(target.uid, source.uid);
}

TEST(ObjectBase, ColoursOnA32BitOnlyKeyLoadAndSaveBackIntoThatView) {
  orvtest::ScopedRegistry registry;
  // The two paths differ only in the Wow6432Node part, where Windows keeps the 32-bit view. Values
  // are first placed there alone, so a correct load must have fallen back to that view.
  const std::wstring key = L"SOFTWARE\\Halvex\\Orvella\\Annotations\\ObjectBaseTest";
  const std::wstring key32 = L"SOFTWARE\\Wow6432Node\\Halvex\\Orvella\\Annotations\\ObjectBaseTest";
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, key32, L"crLine", 0x00112233);
  orvtest::SetRegistryDword(HKEY_CURRENT_USER, key32, L"crPoints", 0xFFFFFFFF);

  C3DObjectBase object;
  // Starting values unlike the stored ones, so the load is seen to replace them.
  object.SetLineColor(5);
  object.SetPointColor(6);
  object.LoadSettings(HKEY_CURRENT_USER, key);
  EXPECT_EQ(object.GetLineColor(), 0x00112233u);
  // All 32 bits come through, even though the value has its top byte set.
  EXPECT_EQ(object.GetPointColor(), 0xFFFFFFFFu);

  object.SetLineColor(0x00445566);
  object.SetPointColor(0x00778899);
  // Saving follows the place where the settings already exist. Writing to the native key would
  // leave two sets that could drift apart.
  object.SaveSettings(HKEY_CURRENT_USER, key);
  bool found = false;
  EXPECT_EQ(ObjectBaseReadRaw(HKEY_CURRENT_USER, key32, L"crLine", found), 0x00445566u);
  EXPECT_TRUE(found);
  EXPECT_EQ(ObjectBaseReadRaw(HKEY_CURRENT_USER, key32, L"crPoints", found), 0x00778899u);
  // Only found matters in this call; the returned 0 would look the same for a stored zero.
  ObjectBaseReadRaw(HKEY_CURRENT_USER, key, L"crLine", found);
  EXPECT_FALSE(found);

  // A missing key keeps the colours; a fresh key is written in the native view.
  C3DObjectBase other;
  other.SetLineColor(7);
  // No key exists in either view here, so the 7 set before must remain.
  other.LoadSettings(HKEY_CURRENT_USER, key + L"Missing");
  EXPECT_EQ(other.GetLineColor(), 7u);
  // With nothing stored before, the save creates the native key; the last read confirms that no
  // copy went to the 32-bit view.
  other.SaveSettings(HKEY_CURRENT_USER, key + L"Fresh");
  EXPECT_EQ(ObjectBaseReadRaw(HKEY_CURRENT_USER, key + L"Fresh", L"crLine", found), 7u);
  EXPECT_TRUE(found);
  ObjectBaseReadRaw(HKEY_CURRENT_USER, key32 + L"Fresh", L"crLine", found);
  EXPECT_FALSE(found);
}
