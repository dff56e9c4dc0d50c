// The text annotation: editing through the in-place box, alignment, drawing, the XML form with its
// font versions, settings and the context menu.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "viewer/model/AnnotationText.h"
#include "viewer/model/ContextMenu.h"
#include "viewer/model/PropertyItem.h"
#include "viewer/model/tests/LineSupport.h"

namespace {

// Records what the text annotation does with its box.
struct TextBoxLog {
  int created = 0;
  int destroyed = 0;
  DWORD style = 0;
  RECT rect{};
  CCmdTarget* pParent = nullptr;
  UINT nID = 0;
  LOGFONTW font{};
  // Starts at -1 so that the 0 expected by the editing test proves SetMargins was called.
  int margins[2] = {-1, -1};
  // The box's content. It sits in the log, so a test can write to it to play the user typing and
  // can still read it once the box is gone.
  std::wstring text;
  int selStart = 0, selEnd = 0;
  int focused = 0;
  int invalidated = 0;
  // Makes Create fail before it touches anything else in the log, so `created` keeps its count and
  // the box stays closed.
  bool failCreate = false;
};

class TextFakeBox : public ITextBoxWindow {
 public:
  // Both targets are held by address. `pBound` is written in Destroy and must still be alive then.
  TextFakeBox(TextBoxLog& log, std::wstring* pBound) : m_log(log), m_pBound(pBound) {}
  BOOL Create(DWORD dwStyle, const RECT& rect, CCmdTarget* pParent, UINT nID) override {
    if (m_log.failCreate) return FALSE;
    ++m_log.created;
    // Adds the border and multi-line bits itself, so the style expected in the tests holds them
    // whether or not the caller asked for them.
    m_log.style = dwStyle | WS_BORDER | ES_MULTILINE;
    m_log.rect = rect;
    m_log.pParent = pParent;
    m_log.nID = nID;
    m_bOpen = true;
    return TRUE;
  }
  BOOL IsWindowCreated() const override { return m_bOpen ? TRUE : FALSE; }
  // Hands the content to the bound string, which is how typed text gets back to the annotation. A
  // second call returns early, so it neither counts again nor overwrites the string.
  void Destroy() override {
    if (!m_bOpen) return;
    *m_pBound = m_log.text;
    ++m_log.destroyed;
    m_bOpen = false;
  }
  HWND GetHandle() const override { return nullptr; }
  void SetLogFont(const LOGFONTW& logFont, CDC*) override { m_log.font = logFont; }
  void SetMargins(int iLeft, int iRight) override {
    m_log.margins[0] = iLeft;
    m_log.margins[1] = iRight;
  }
  void SetText(const std::wstring& text) override { m_log.text = text; }
  std::wstring GetText() const override { return m_log.text; }
  void SetSel(int iStart, int iEnd) override {
    m_log.selStart = iStart;
    m_log.selEnd = iEnd;
  }
  void SetFocus() override { ++m_log.focused; }
  DWORD GetStyle() const override { return m_log.style; }
  // Removes before it adds, so a bit named in both masks ends up set.
  void ModifyStyle(DWORD dwRemove, DWORD dwAdd) override { m_log.style = (m_log.style & ~dwRemove) | dwAdd; }
  void Invalidate() override { ++m_log.invalidated; }

 private:
  TextBoxLog& m_log;
  std::wstring* m_pBound;
  bool m_bOpen = false;
};

// Swaps the box maker for one that builds fakes. The boxes of one test share a single log, so its
// counters add up over several edits; later checks compare with a count taken just before.
class AreaTextTest : public linetest::LineFamilyTest {
 protected:
  void SetUp() override {
    LineFamilyTest::SetUp();
    // The maker captures the fixture, so it has to be withdrawn before the fixture dies; TearDown
    // does that.
    SetTextBoxMaker([this](std::wstring* pBound, BOOL bNotify) -> std::unique_ptr<ITextBoxWindow> {
      EXPECT_TRUE(bNotify);
      return std::make_unique<TextFakeBox>(m_log, pBound);
    });
  }
  void TearDown() override { SetTextBoxMaker(nullptr); }

  // Builds a finished text in the plane z = 0. (cx, cy) is the centre, not a corner: 5, 0, 20, 10
  // spans x from -5 to 15 and y from -5 to 5.
  std::unique_ptr<CAnnotationText> NewText(double cx, double cy, double w, double h) {
    auto text = std::make_unique<CAnnotationText>(C3DVectorD(0, 0, 1), C3DVectorD(0, 0, 0), L"", L"");
    text->SetGeometry(C3DVectorD(cx, cy, 0), C2DVectorD{w, h});
    text->CompleteShape();
    return text;
  }

  TextBoxLog m_log;
};

TEST_F(AreaTextTest, NewTextIsAVisibleUnlabelledRectangle) {
  auto text = NewText(0, 0, 10, 10);
  EXPECT_EQ(text->version, 2);
  EXPECT_TRUE(text->IsVisible());
  EXPECT_EQ(text->szComments, L"");
  EXPECT_EQ(text->m_bFixedLabelSize, 0);
  EXPECT_EQ(text->m_strLabel, L"");
  EXPECT_FALSE(text->HasProfile());
  EXPECT_EQ(text->GetContextMenuIndex(), 3);
  EXPECT_EQ(text->GetIconIndex(), 4);
  // The text is a rectangle to the runtime class check too, so code that asks for rectangles also
  // gets texts.
  EXPECT_TRUE(text->IsKindOf(RUNTIME_CLASS(CAnnotationRectangle)));
  // Showing the text is being visible; the text never doubles as a comment.
  text->SetShowText(FALSE);
  EXPECT_FALSE(text->IsVisible());
  text->szComments = L"note";
  EXPECT_EQ(text->GetComments(), L"");
}

TEST_F(AreaTextTest, EditingOpensTheBoxOverTheRectangle) {
  auto text = NewText(5, 0, 20, 10);
  text->szComments = L"Tooth 36";
  // The value 1 must come out as ES_CENTER in the box style below.
  text->dwTextAlignHorizontal = 1;
  text->logFont.lfHeight = -20;
  linetest::Canvas canvas;
  // A mirrored view: x runs right to left on the device.
  canvas.dc.SetMapMode(MM_ANISOTROPIC);
  // A window extent of -1 against a viewport extent of 1 flips the sign of x, so the rectangle's
  // left end lands right of its right end on the device.
  canvas.dc.SetWindowExt(-1, 1);
  canvas.dc.SetViewportExt(1, 1);
  const C3DSlicePlane plane = linetest::AxialPlane(128);  // zoom 2
  CCmdTarget parent;
  ASSERT_TRUE(text->BeginEdit(plane, m_unit, &canvas.dc, &parent));
  EXPECT_TRUE(text->IsEditing());
  EXPECT_EQ(m_log.nID, 123456u);
  EXPECT_EQ(m_log.pParent, &parent);
  EXPECT_EQ(m_log.style, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | ES_CENTER);
  // Plane x from -5 to 15 lies at device x 37 down to 17.
  EXPECT_EQ(m_log.rect.left, 17);
  EXPECT_EQ(m_log.rect.right, 37);
  EXPECT_EQ(m_log.rect.top, 27);
  EXPECT_EQ(m_log.rect.bottom, 37);
  // The zoom goes into a copy of the font: -20 times 2 is -40 in the box, while the annotation
  // keeps its -20.
  EXPECT_EQ(m_log.font.lfHeight, -40);
  EXPECT_EQ(text->logFont.lfHeight, -20);
  EXPECT_EQ(m_log.margins[0], 0);
  EXPECT_EQ(m_log.margins[1], 0);
  EXPECT_EQ(m_log.text, L"Tooth 36");
  // From 0 to -1 is the edit control's way to select the whole text, so typing replaces it.
  EXPECT_EQ(m_log.selStart, 0);
  EXPECT_EQ(m_log.selEnd, -1);
  EXPECT_EQ(m_log.focused, 1);

  // Alignment restyles the open box.
  text->SetHorizontalAlignment(2);
  // The centre bit has to be removed as right is set; otherwise both bits would remain under the
  // mask.
  EXPECT_EQ(m_log.style & (ES_CENTER | ES_RIGHT), ES_RIGHT);
  EXPECT_EQ(m_log.invalidated, 1);
  text->SetHorizontalAlignment(0);
  // Left alignment has no bit of its own, so both must be cleared.
  EXPECT_EQ(m_log.style & (ES_CENTER | ES_RIGHT), 0u);

  // Nothing is drawn while editing.
  const QImage before = canvas.image.copy();
  // Selected on purpose: a closed text would now draw its handles, so an unchanged image shows
  // that the open box holds back these as well.
  text->SetSelected(TRUE);
  text->Draw2D(plane, m_unit, &canvas.dc, 0);
  EXPECT_EQ(canvas.image, before);

  // Ending stores the typed text.
  m_log.text = L"Tooth 37";
  text->EndEdit();
  EXPECT_FALSE(text->IsEditing());
  EXPECT_EQ(text->szComments, L"Tooth 37");
  EXPECT_EQ(m_log.destroyed, 1);
  // Alignment while closed touches no box.
  text->SetHorizontalAlignment(1);
  // Still the two repaints from the changes made while the box was open.
  EXPECT_EQ(m_log.invalidated, 2);
}

TEST_F(AreaTextTest, EditFontHeightAndRefusals) {
  linetest::Canvas canvas;
  // The font height is scaled by the zoom, rounded and made negative, with a size of at least 1.
  // So 20 at 0.5 gives -10, -5 at 1.5 is -7.5 and gives -8, and -1 at 0.25 would round to 0 but
  // gives -1. A negative height asks for the character height, a positive one for the cell height.
  struct {
    LONG height;
    int requested;  // zoom = requested / 64
    LONG expected;
  } const cases[] = {{-20, 64, -20}, {20, 32, -10}, {-3, 16, -1}, {-1, 16, -1}, {0, 64, -1}, {-5, 96, -8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    auto text = NewText(0, 0, 10, 10);
    text->logFont.lfHeight = c.height;
    ASSERT_TRUE(text->BeginEdit(linetest::AxialPlane(c.requested), m_unit, &canvas.dc, nullptr));
    EXPECT_EQ(m_log.font.lfHeight, c.expected);
  }
  // A second BeginEdit replaces the open box.
  auto text = NewText(0, 0, 10, 10);
  ASSERT_TRUE(text->BeginEdit(m_plane, m_unit, &canvas.dc, nullptr));
  // Each text of the loop above went out of scope with its box open, so the count is no longer
  // zero here.
  const int destroyed = m_log.destroyed;
  ASSERT_TRUE(text->BeginEdit(m_plane, m_unit, &canvas.dc, nullptr));
  EXPECT_EQ(m_log.destroyed, destroyed + 1);
  text.reset();  // the box goes with the object
  // The fake counts in Destroy alone, so the annotation has to close its box when it is deleted,
  // not merely release it.
  EXPECT_EQ(m_log.destroyed, destroyed + 2);

  auto locked = NewText(0, 0, 10, 10);
  locked->SetLocked(TRUE);
  // The lock must be checked before a box is made, hence an unchanged count and not just a FALSE
  // result.
  const int created = m_log.created;
  EXPECT_FALSE(locked->BeginEdit(m_plane, m_unit, &canvas.dc, nullptr));
  EXPECT_EQ(m_log.created, created);
  m_log.failCreate = true;
  auto failing = NewText(0, 0, 10, 10);
  EXPECT_FALSE(failing->BeginEdit(m_plane, m_unit, &canvas.dc, nullptr));
  // A box that could not be created must not be kept as the open one, or the text would stay in
  // editing and draw nothing.
  EXPECT_FALSE(failing->IsEditing());
  SetTextBoxMaker(nullptr);
  auto noMaker = NewText(0, 0, 10, 10);
  EXPECT_FALSE(noMaker->BeginEdit(m_plane, m_unit, &canvas.dc, nullptr));
}

TEST_F(AreaTextTest, DrawsTheTextOrOnlyTheHandles) {
  auto text = NewText(0, 0, 40, 20);
  text->SetLineColor(RGB(0, 255, 0));
  text->SetLineThickness(2);
  linetest::Canvas empty;
  const QImage blank = empty.image.copy();
  text->Draw2D(m_plane, m_unit, &empty.dc, 0);
  EXPECT_EQ(empty.image, blank);  // empty and not selected: nothing
  text->SetSelected(TRUE);
  text->Draw2D(m_plane, m_unit, &empty.dc, 0);
  // Handles around the rectangle inflated by the thickness, half size the thickness.
  EXPECT_EQ(empty.image.pixel(32 - 20 - 2 - 2, 32 - 10 - 2 - 2), 0xFF00FF00u);
  // The handle in the middle of the bottom side: the inflated edge is at y = 44, and 45 lies
  // within the handle.
  EXPECT_EQ(empty.image.pixel(32, 32 + 10 + 2 + 1), 0xFF00FF00u);
  EXPECT_EQ(empty.image.pixel(32, 32), blank.pixel(32, 32));  // no text inside

  linetest::Canvas written;
  // Handles lie outside the rectangle and would be counted as stray text below.
  text->SetSelected(FALSE);
  text->szComments = L"WWWW WWWW WWWW";
  text->Draw2D(m_plane, m_unit, &written.dc, 0);
  int green = 0, outside = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      // Compares with the blank canvas instead of pure green, so blended pixels at glyph edges
      // count too.
      if (written.image.pixel(x, y) == blank.pixel(x, y)) continue;
      ++green;
      // The 40 by 20 rectangle around (32, 32) covers x from 12 to 51 and y from 22 to 41.
      if (x < 12 || x >= 52 || y < 22 || y >= 42) ++outside;
    }
  EXPECT_GT(green, 20);
  EXPECT_EQ(outside, 0);  // word-wrapped inside the rectangle
}

TEST_F(AreaTextTest, XmlFormAndFontVersions) {
  // The negative height must survive writing and reading as it is.
  auto text = NewText(1.5, -2.5, 30, -12);
  text->uid = L"t-1";
  text->szComments = L"line 1\nline 2";
  text->dwTextAlignHorizontal = 2;
  text->dwTextAlignVertical = 4;
  text->logFont.lfHeight = -16;
  text->dtDate.SetDateTime(2023, 1, 2, 3, 4, 5);
  const std::wstring xml = text->GetXML();
  for (const wchar_t* absent : {L"TextBox", L"bShowText", L"iLineThickness", L"crPoints"})
    EXPECT_EQ(xml.find(absent), std::wstring::npos) << absent;
  EXPECT_NE(xml.find(L"version=\"2\""), std::wstring::npos);
  EXPECT_NE(xml.find(L"<lfHeight>-12</lfHeight>"), std::wstring::npos) << xml;  // 16 px = 12 pt at 96 dpi
  // The order is part of the format: the reader finds the font by its place behind
  // dwTextAlignVertical.
  EXPECT_LT(xml.find(L"dwTextAlignVertical"), xml.find(L"<LOGFONT>"));
  EXPECT_LT(xml.find(L"<LOGFONT>"), xml.find(L"v3DdPlaneNormal"));

  CAnnotationText back;
  back.SetFromXML(xml);
  EXPECT_EQ(back.GetXML(), xml);
  // Version 2 stores points, so reading turns 12 back into 12 * 96 / 72 = 16 pixels.
  EXPECT_EQ(back.logFont.lfHeight, -16);
  EXPECT_EQ(back.dwTextAlignHorizontal, 2u);
  EXPECT_EQ(back.dwTextAlignVertical, 4u);
  EXPECT_TRUE(back.IsComplete());
  EXPECT_EQ(back.m_v3DLabelAnchor, C3DVectorD(1.5, -2.5, 0));

  // Version 1 keeps the stored height; the element after dwTextAlignVertical is the font whatever
  // its name.
  std::wstring v1 = xml;
  v1.replace(v1.find(L"version=\"2\""), 11, L"version=\"1\"");
  CAnnotationText old;
  old.SetFromXML(v1);
  // The same -12 is now taken as pixels and not converted.
  EXPECT_EQ(old.logFont.lfHeight, -12);
  std::wstring foreign = xml;
  foreign.replace(foreign.find(L"<LOGFONT>"), 9, L"<FONTX>");
  foreign.replace(foreign.find(L"</LOGFONT>"), 10, L"</FONTX>");
  CAnnotationText other;
  // Neither -12 nor -16, so a height read from the renamed element would show.
  other.logFont.lfHeight = -33;
  other.SetFromXML(foreign);
  EXPECT_EQ(other.logFont.lfHeight, -33);
  // The renamed element still takes up the font's place, so reading goes on behind it and finds
  // the normal.
  EXPECT_EQ(other.v3DdPlaneNormal, text->v3DdPlaneNormal);
}

TEST_F(AreaTextTest, SettingsPropertiesAndMenu) {
  auto text = NewText(0, 0, 10, 10);
  text->dwTextAlignHorizontal = 1;
  text->dwTextAlignVertical = 8;
  text->SaveSettings(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Annotations\\Text");
  // A fresh text, so the values checked next come through the stored settings and not from the
  // object that saved them.
  auto loaded = NewText(0, 0, 10, 10);
  loaded->LoadSettings(HKEY_CURRENT_USER, L"SOFTWARE\\Halvex\\Orvella\\Annotations\\Text");
  EXPECT_EQ(loaded->dwTextAlignHorizontal, 1u);
  EXPECT_EQ(loaded->dwTextAlignVertical, 8u);
  auto copy = NewText(0, 0, 10, 10);
  copy->CopyFrom(loaded.get());
  EXPECT_EQ(copy->dwTextAlignVertical, 8u);

  CPropertyGridItem category(CPropertyGridItem::Kind::Category, 0, L"Text");
  text->FillPropertyGrid(&category);
  CPropertyGridItem* pAlign = category.FindItem(IDS_PROP_HORIZONTAL_ALIGNMENT);
  ASSERT_NE(pAlign, nullptr);
  EXPECT_EQ(pAlign->GetNumber(), 1);
  ASSERT_NE(category.FindItem(IDS_PROP_COLOR), nullptr);
  // The grid changes the item first and then reports it; the handler reads the new number from the
  // item.
  pAlign->SetNumber(2);
  text->OnPropertyGridItemChanged(pAlign);
  EXPECT_EQ(text->dwTextAlignHorizontal, 2u);
  // Never added to the category: the handler needs just the item's id and number.
  CPropertyGridItem vertical(CPropertyGridItem::Kind::Number, IDS_PROP_VERTICAL_ALIGNMENT, L"Vertical");
  vertical.SetNumber(4);
  text->SetLocked(TRUE);
  text->OnPropertyGridItemChanged(&vertical);
  EXPECT_EQ(text->dwTextAlignVertical, 8u);  // locked: ignored
  // The same item again without the lock, which shows that the lock alone held it back.
  text->SetLocked(FALSE);
  text->OnPropertyGridItemChanged(&vertical);
  EXPECT_EQ(text->dwTextAlignVertical, 4u);

  // A locked text loses the alignment commands and the emptied Alignment sub-menu.
  for (const BOOL locked : {FALSE, TRUE}) {
    // Loaded anew for each pass because UpdateContextMenu removes entries from the menu it is
    // given.
    std::unique_ptr<CMenu> menu = CMenu::LoadMenu(IDR_OBJECT_CONTEXT_MENU);
    ASSERT_NE(menu, nullptr);
    CMenu* pText = menu->GetSubMenu(text->GetContextMenuIndex());
    ASSERT_NE(pText, nullptr);
    const std::vector<std::wstring> before = pText->GetItemTexts();
    text->SetLocked(locked);
    text->UpdateContextMenu(pText);
    const std::vector<std::wstring> after = pText->GetItemTexts();
    if (!locked) {
      EXPECT_EQ(after, before);
      continue;
    }
    for (const std::wstring& item : after) {
      EXPECT_EQ(item.find(L"Left"), std::wstring::npos);
      EXPECT_EQ(item.find(L"Align"), std::wstring::npos);
      EXPECT_EQ(item.find(L"Delete"), std::wstring::npos);
    }
    // The loop above would also pass on an empty list, so this makes sure that a locked text keeps
    // some commands.
    EXPECT_FALSE(after.empty());
  }
}

}  // namespace
