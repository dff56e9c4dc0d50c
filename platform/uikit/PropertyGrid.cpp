/*
 * Shows named values in a two-column grid under categories, with verbs and a help text below.
 * Categories own their items and items their children; GetVisibleRows flattens that tree anew on
 * each call, and painting, hit tests and scrolling all work on its rows. A click on a value opens
 * an editor made by the item; CloseEditor hands it back to the item to commit, and ItemChanged
 * tells the owner. Code that alters rows or heights must finish with RecalcLayout, which clamps
 * the top row, updates the scroll bar and moves or closes the open editor.
 */
#include "platform/uikit/PropertyGrid.h"

#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <algorithm>
#include <cmath>
#include <cwchar>

#include "platform/text/NumberText.h"

namespace {

// A COLORREF holds red in its low byte, unlike QRgb, so the channels are taken out one by one.
QColor Qc(COLORREF c) {
  return QColor(static_cast<int>(GetRValue(c)), static_cast<int>(GetGValue(c)), static_cast<int>(GetBValue(c)));
}

std::wstring Trim(const std::wstring& s) {
  const auto b = s.find_first_not_of(L" \t");
  if (b == std::wstring::npos) return {};
  return s.substr(b, s.find_last_not_of(L" \t") - b + 1);
}

// Whole text as an integer; nullopt when it is not one.
std::optional<long long> ParseWhole(const std::wstring& text) {
  const std::wstring t = Trim(text);
  if (t.empty()) return std::nullopt;
  wchar_t* end = nullptr;
  // Parsing stops at the first unusable character, so "12a" leaves end at the "a" and is refused.
  // A number too large for long long sticks at that type's limit, and the callers then clamp it or
  // check its range.
  const long long v = std::wcstoll(t.c_str(), &end, 10);
  if (!end || *end != L'\0') return std::nullopt;
  return v;
}

std::optional<double> ParseNumber(const std::wstring& text) {
  const std::wstring t = Trim(text);
  if (t.empty()) return std::nullopt;
  wchar_t* end = nullptr;
  const double v = plat::ParseDouble(t.c_str(), &end);
  if (!end || *end != L'\0') return std::nullopt;
  return v;
}

// Empty parts are kept, so callers can check the count: "1;;2" gives three parts with an empty
// middle one, and an empty text gives one empty part.
std::vector<std::wstring> SplitAt(const std::wstring& text, wchar_t sep) {
  std::vector<std::wstring> parts;
  std::size_t start = 0;
  for (;;) {
    const auto pos = text.find(sep, start);
    // At the last part pos is npos, and npos - start is still long enough for substr to take the
    // rest of the text.
    parts.push_back(Trim(text.substr(start, pos - start)));
    if (pos == std::wstring::npos) break;
    start = pos + 1;
  }
  return parts;
}

// The in-place line editor: Return commits, Escape cancels (through the grid's callbacks).
class GridLineEdit : public QLineEdit {
 public:
  GridLineEdit(QWidget* parent, std::function<void(bool)> done) : QLineEdit(parent), m_done(std::move(done)) {}

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    // The key is not passed on to QLineEdit. The grid only hides the editor and deletes it later,
    // so this object is still alive when the callback returns.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return m_done(true);
    if (e->key() == Qt::Key_Escape) return m_done(false);
    QLineEdit::keyPressEvent(e);
  }

 private:
  std::function<void(bool)> m_done;
};

// Return and Escape reaching a spin box or list editor: commit and cancel, as in the line editor
// (an open list takes its keys itself). A list editor also claims them, and its own keys (stepping
// and opening the list), before any window shortcut of the same key.
class GridEditorKeys : public QObject {
 public:
  GridEditorKeys(QObject* parent, std::function<void(bool)> done, bool bList)
      : QObject(parent), m_done(std::move(done)), m_bList(bList) {}
  bool eventFilter(QObject*, QEvent* e) override {
    // Accepting a ShortcutOverride makes Qt deliver the key to the editor as a normal key press
    // instead of firing the shortcut. The keypad modifier is ignored because the keypad's Enter
    // carries it; with Ctrl, Shift or Alt the shortcut keeps its key.
    if (e->type() == QEvent::ShortcutOverride) {
      auto* pKey = static_cast<QKeyEvent*>(e);
      if (!m_bList || (pKey->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
      switch (pKey->key()) {
        case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Escape: case Qt::Key_Up: case Qt::Key_Down:
        case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_Home: case Qt::Key_End: case Qt::Key_F4:
          pKey->accept();
          return true;
        default: return false;
      }
    }
    if (e->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Escape) return false;
    // Return and Enter pass true (commit), Escape passes false (cancel).
    m_done(key != Qt::Key_Escape);
    return true;
  }

 private:
  std::function<void(bool)> m_done;
  bool m_bList;
};

}  // namespace

// --- items -------------------------------------------------------------------------------------

CXTPPropertyGridItem::CXTPPropertyGridItem(const std::wstring& caption, const std::wstring& value)
    : m_strValue(value), m_strCaption(caption) {}

// Children go first, and each reports itself to the grid from its own destructor. The grid then
// drops its selection and editor if they belong to this item, so it keeps no pointer to a deleted
// row.
CXTPPropertyGridItem::~CXTPPropertyGridItem() {
  m_children.clear();
  if (m_pGrid) m_pGrid->ItemGone(this);
}

// Takes ownership of the item. Without a grid yet, the child is only linked; Attach reaches it
// later, when an ancestor is put into a grid.
CXTPPropertyGridItem* CXTPPropertyGridItem::AddChildItem(CXTPPropertyGridItem* pItem) {
  pItem->m_pParent = this;
  m_children.emplace_back(pItem);
  if (m_pGrid) {
    m_pGrid->Attach(pItem);
    m_pGrid->RecalcLayout();
  }
  return pItem;
}

CXTPPropertyGrid* CXTPPropertyGridItem::GetGrid() const { return m_pGrid; }

// Destroys the children with everything below them, so pointers to them held elsewhere are no
// longer valid. An editor open on one of them is dropped through ItemGone.
void CXTPPropertyGridItem::RemoveChildItems() {
  m_children.clear();
  if (m_pGrid) m_pGrid->RecalcLayout();
}

void CXTPPropertyGridItem::SetHidden(bool b) {
  m_bHidden = b;
  if (m_pGrid) m_pGrid->RecalcLayout();
}

void CXTPPropertyGridItem::Expand() {
  m_bExpanded = true;
  if (m_pGrid) m_pGrid->RecalcLayout();
}

void CXTPPropertyGridItem::Collapse() {
  m_bExpanded = false;
  if (m_pGrid) m_pGrid->RecalcLayout();
}

// Decides whether the row gets an expand box and can be toggled: a parent whose children are all
// hidden has neither.
bool CXTPPropertyGridItem::HasVisibleChildren() const {
  return std::any_of(m_children.begin(), m_children.end(), [](const auto& c) { return !c->IsHidden(); });
}

void CXTPPropertyGridItem::Changed() {
  if (m_pGrid) m_pGrid->ItemChanged(this);
}

// False without a grid or a handler, meaning that nobody took the click; the two edit checks below
// default to true instead, so an edit goes ahead when no handler is set.
bool CXTPPropertyGridItem::NotifyInplaceButtonDown() {
  return m_pGrid && m_pGrid->m_onInplaceButton && m_pGrid->m_onInplaceButton(this);
}

bool CXTPPropertyGridItem::OnRequestEdit() {
  return !(m_pGrid && m_pGrid->m_onRequestEdit) || m_pGrid->m_onRequestEdit(this);
}

bool CXTPPropertyGridItem::OnAfterEdit(std::wstring& value) {
  return !(m_pGrid && m_pGrid->m_onAfterEdit) || m_pGrid->m_onAfterEdit(this, value);
}

void CXTPPropertyGridItem::OnCancelEdit() {
  if (m_pGrid && m_pGrid->m_onCancelEdit) m_pGrid->m_onCancelEdit(this);
}

QWidget* CXTPPropertyGridItem::CreateEditor(QWidget* pParent) {
  if (m_bMultiLine) {
    auto* edit = new QPlainTextEdit(pParent);
    edit->setPlainText(QString::fromStdWString(GetValue()));
    return edit;
  }
  auto* edit = new QLineEdit(pParent);
  edit->setText(QString::fromStdWString(GetValue()));
  return edit;
}

// Reads either editor kind that CreateEditor makes and returns false for another widget. The
// result compares GetValue before and after, not the typed text, because an overriding SetValue
// may refuse the text and keep the old value.
bool CXTPPropertyGridItem::CommitEditor(QWidget* pEditor) {
  std::wstring text;
  if (auto* multi = qobject_cast<QPlainTextEdit*>(pEditor))
    text = multi->toPlainText().toStdWString();
  else if (auto* line = qobject_cast<QLineEdit*>(pEditor))
    text = line->text().toStdWString();
  else
    return false;
  const std::wstring before = GetValue();
  SetValue(text);
  return GetValue() != before;
}

CXTPPropertyGridItemNumber::CXTPPropertyGridItemNumber(const std::wstring& caption, int nValue, int nMin, int nMax)
    : CXTPPropertyGridItem(caption), m_nValue(std::clamp(nValue, nMin, nMax)), m_nMin(nMin), m_nMax(nMax) {}

void CXTPPropertyGridItemNumber::SetNumber(int n) {
  m_nValue = std::clamp(n, m_nMin, m_nMax);
  Changed();
}

std::wstring CXTPPropertyGridItemNumber::GetValue() const { return std::to_wstring(m_nValue); }

void CXTPPropertyGridItemNumber::SetValue(const std::wstring& value) {
  // The clamp is done in long long before narrowing to int: with a range of 0 to 100, 4294967297
  // becomes 100, where casting first would leave 1. Text that is not a whole number changes
  // nothing.
  if (auto v = ParseWhole(value))
    SetNumber(static_cast<int>(std::clamp<long long>(*v, m_nMin, m_nMax)));
}

QWidget* CXTPPropertyGridItemNumber::CreateEditor(QWidget* pParent) {
  auto* spin = new QSpinBox(pParent);
  spin->setRange(m_nMin, m_nMax);
  spin->setValue(m_nValue);
  return spin;
}

// Writes the field without calling Changed; returning true is what makes CloseEditor report the
// change. An untouched spin box returns false and nothing is reported.
bool CXTPPropertyGridItemNumber::CommitEditor(QWidget* pEditor) {
  auto* spin = qobject_cast<QSpinBox*>(pEditor);
  if (!spin || spin->value() == m_nValue) return false;
  m_nValue = std::clamp(spin->value(), m_nMin, m_nMax);
  return true;
}

QWidget* CXTPPropertyGridItemSlider::CreateEditor(QWidget* pParent) {
  auto* slider = new QSlider(Qt::Horizontal, pParent);
  slider->setRange(m_nMin, m_nMax);
  slider->setValue(m_nValue);
  return slider;
}

// The slider is read only here, so moving it alters the item when the editor closes, not during
// the drag.
bool CXTPPropertyGridItemSlider::CommitEditor(QWidget* pEditor) {
  auto* slider = qobject_cast<QSlider*>(pEditor);
  if (!slider || slider->value() == m_nValue) return false;
  m_nValue = std::clamp(slider->value(), m_nMin, m_nMax);
  return true;
}

CXTPPropertyGridItemDouble::CXTPPropertyGridItemDouble(const std::wstring& caption, double dValue, int nDecimals)
    : CXTPPropertyGridItem(caption), m_dValue(dValue), m_nDecimals(nDecimals) {}

void CXTPPropertyGridItemDouble::SetDouble(double d) {
  m_dValue = d;
  Changed();
}

// Rounds for display only: with 2 decimals 1.239 shows as 1.24 while m_dValue keeps 1.239.
std::wstring CXTPPropertyGridItemDouble::GetValue() const {
  return plat::FormatText(L"%.*f", m_nDecimals, m_dValue);
}

// The limits, both inclusive, apply to text given to SetValue. Neither the present value nor a
// later SetDouble is checked against them.
void CXTPPropertyGridItemDouble::SetLimits(double dMin, double dMax) {
  m_dMin = dMin;
  m_dMax = dMax;
}

void CXTPPropertyGridItemDouble::SetValue(const std::wstring& value) {
  // A number outside the limits is refused and the old value stays, whereas the integer item
  // clamps. NaN fails both comparisons and is refused too.
  if (auto v = ParseNumber(value); v && *v >= m_dMin && *v <= m_dMax) SetDouble(*v);
}

CXTPPropertyGridItemBool::CXTPPropertyGridItemBool(const std::wstring& caption, bool bValue)
    : CXTPPropertyGridItem(caption), m_bValue(bValue) {}

void CXTPPropertyGridItemBool::SetBool(bool b) {
  m_bValue = b;
  Changed();
}

// Accepts the two words in any letter case with blanks around them; other text leaves the value
// alone.
void CXTPPropertyGridItemBool::SetValue(const std::wstring& value) {
  const QString v = QString::fromStdWString(Trim(value));
  if (v.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) SetBool(true);
  if (v.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0) SetBool(false);
}

// Returning true tells OnLButtonDown that the click is dealt with, so a Boolean toggles in place
// and no editor opens.
bool CXTPPropertyGridItemBool::OnValueClick() {
  m_bValue = !m_bValue;
  Changed();
  return true;
}

CXTPPropertyGridItemList::CXTPPropertyGridItemList(const std::wstring& caption, std::vector<std::wstring> options,
                                                   int nSelected)
    : CXTPPropertyGridItem(caption), m_options(std::move(options)), m_nSelected(-1) {
  // -1 stands for no selection, and m_nSelected is otherwise a valid index into m_options;
  // GetValue indexes without a further check and relies on this.
  if (nSelected >= 0 && nSelected < static_cast<int>(m_options.size())) m_nSelected = nSelected;
}

void CXTPPropertyGridItemList::SetSelected(int n) {
  m_nSelected = n >= 0 && n < static_cast<int>(m_options.size()) ? n : -1;
  Changed();
}

std::wstring CXTPPropertyGridItemList::GetValue() const {
  return m_nSelected < 0 ? std::wstring() : m_options[static_cast<std::size_t>(m_nSelected)];
}

void CXTPPropertyGridItemList::SetValue(const std::wstring& value) {
  // The match is exact, including letter case, and the first of equal options wins. An unknown
  // text keeps the selection.
  const auto it = std::find(m_options.begin(), m_options.end(), value);
  if (it != m_options.end()) SetSelected(static_cast<int>(it - m_options.begin()));
}

QWidget* CXTPPropertyGridItemList::CreateEditor(QWidget* pParent) {
  auto* combo = new QComboBox(pParent);
  // Options go in unsorted, so a combo index is also an index into m_options; CommitEditor copies
  // it straight back. Index -1 shows an empty box.
  for (const auto& o : m_options) combo->addItem(QString::fromStdWString(o));
  combo->setCurrentIndex(m_nSelected);
  return combo;
}

bool CXTPPropertyGridItemList::CommitEditor(QWidget* pEditor) {
  auto* combo = qobject_cast<QComboBox*>(pEditor);
  if (!combo || combo->currentIndex() == m_nSelected) return false;
  m_nSelected = combo->currentIndex();
  return true;
}

CXTPPropertyGridItemColor::CXTPPropertyGridItemColor(const std::wstring& caption, COLORREF clr)
    : CXTPPropertyGridItem(caption), m_clr(clr) {}

void CXTPPropertyGridItemColor::SetColor(COLORREF clr) {
  m_clr = clr;
  Changed();
}

std::wstring CXTPPropertyGridItemColor::GetValue() const {
  return plat::FormatText(L"%u; %u; %u", GetRValue(m_clr), GetGValue(m_clr), GetBValue(m_clr));
}

// All three parts are checked before the colour is touched, so "255; 0; 300" changes nothing at
// all, not even the red.
void CXTPPropertyGridItemColor::SetValue(const std::wstring& value) {
  const auto parts = SplitAt(value, L';');
  if (parts.size() != 3) return;
  unsigned rgb[3];
  for (int i = 0; i < 3; ++i) {
    const auto v = ParseWhole(parts[static_cast<std::size_t>(i)]);
    if (!v || *v < 0 || *v > 255) return;
    rgb[i] = static_cast<unsigned>(*v);
  }
  SetColor(RGB(rgb[0], rgb[1], rgb[2]));
}

namespace {
// Points are 1/72 inch and pixels are taken at 96 per inch: 9 points give 12 pixels, and 16 pixels
// give back 12 points.
constexpr double kFontPixelsPerPoint = 96.0 / 72.0;
}  // namespace

CXTPPropertyGridItemFont::CXTPPropertyGridItemFont(const std::wstring& caption, const std::wstring& face,
                                                   int nPointSize)
    : CXTPPropertyGridItem(caption), m_strFace(face), m_nPointSize(nPointSize) {
  // At most 31 characters are copied, which leaves the last of the 32 places of lfFaceName for the
  // closing null.
  const std::wstring name = face.substr(0, 31);
  std::copy(name.begin(), name.end(), m_font.lfFaceName);
  // In a LOGFONT a negative height means the character height without internal leading, which is
  // what a point size measures; 12 points are stored as -16.
  m_font.lfHeight = -static_cast<LONG>(std::lround(nPointSize * kFontPixelsPerPoint));
  m_font.lfWeight = 400;
}

CXTPPropertyGridItemFont::CXTPPropertyGridItemFont(const std::wstring& caption, const LOGFONTW& font)
    : CXTPPropertyGridItem(caption), m_nPointSize(0) {
  SetFont(font);
}

void CXTPPropertyGridItemFont::GetFont(LOGFONTW* pFont) const {
  if (pFont) *pFont = m_font;
}

// Keeps the whole LOGFONT and derives the shown face and point size from it. It does not call
// Changed, so the owner hears nothing, unlike with SetValue. The face ends at the first null or at
// the array's end, and a height of -16 or 16 reads as 12 points.
void CXTPPropertyGridItemFont::SetFont(const LOGFONTW& font) {
  m_font = font;
  m_strFace = std::wstring(font.lfFaceName, std::find(std::begin(font.lfFaceName), std::end(font.lfFaceName), L'\0'));
  m_nPointSize = static_cast<int>(std::lround(std::abs(font.lfHeight) / kFontPixelsPerPoint));
}

std::wstring CXTPPropertyGridItemFont::GetValue() const {
  return m_strFace + L", " + std::to_wstring(m_nPointSize);
}

std::wstring CXTPPropertyGridItemFont::FontToString(const LOGFONTW& font) {
  const std::wstring face(font.lfFaceName, std::find(std::begin(font.lfFaceName), std::end(font.lfFaceName), L'\0'));
  return face + L", " + std::to_wstring(std::lround(std::abs(font.lfHeight) / kFontPixelsPerPoint));
}

void CXTPPropertyGridItemFont::SetValue(const std::wstring& value) {
  if (ParseValue(value)) Changed();
}

// Returns false without altering the font unless the text is a face, a comma and a whole size from
// 1 to 1000. Weight and the other LOGFONT members are kept.
bool CXTPPropertyGridItemFont::ParseValue(const std::wstring& value) {
  // The last comma separates the size, so a face name may hold commas itself: "A, B, 12" gives the
  // face "A, B" and size 12.
  const auto comma = value.rfind(L',');
  if (comma == std::wstring::npos) return false;
  const auto size = ParseWhole(value.substr(comma + 1));
  const std::wstring face = Trim(value.substr(0, comma));
  if (!size || *size <= 0 || *size > 1000 || face.empty()) return false;
  m_strFace = face;
  m_nPointSize = static_cast<int>(*size);
  // The old name is wiped first, because the copy below writes no closing null: "Arial" over
  // "Courier New" would otherwise read "Arialer New".
  std::fill(std::begin(m_font.lfFaceName), std::end(m_font.lfFaceName), L'\0');
  const std::wstring name = face.substr(0, 31);
  std::copy(name.begin(), name.end(), m_font.lfFaceName);
  m_font.lfHeight = -static_cast<LONG>(std::lround(m_nPointSize * kFontPixelsPerPoint));
  return true;
}

// The components are ordinary child items owned through AddChildItem; m_pComponents only points at
// them. GetValue, SetValue and GetComponent use these pointers unchecked, so the three children
// must stay as long as the vector does.
CXTPPropertyGridItemVector::CXTPPropertyGridItemVector(const std::wstring& caption, double x, double y, double z,
                                                       int nDecimals)
    : CXTPPropertyGridItem(caption) {
  const wchar_t* names[3] = {L"X", L"Y", L"Z"};
  const double values[3] = {x, y, z};
  for (int i = 0; i < 3; ++i) {
    m_pComponents[i] = new CXTPPropertyGridItemDouble(names[i], values[i], nDecimals);
    AddChildItem(m_pComponents[i]);
  }
}

double CXTPPropertyGridItemVector::GetComponent(int i) const { return m_pComponents[i]->GetDouble(); }

std::wstring CXTPPropertyGridItemVector::GetValue() const {
  return m_pComponents[0]->GetValue() + L"; " + m_pComponents[1]->GetValue() + L"; " + m_pComponents[2]->GetValue();
}

void CXTPPropertyGridItemVector::SetValue(const std::wstring& value) {
  const auto parts = SplitAt(value, L';');
  if (parts.size() != 3) return;
  double v[3];
  for (int i = 0; i < 3; ++i) {
    const auto d = ParseNumber(parts[static_cast<std::size_t>(i)]);
    if (!d) return;
    v[i] = *d;
  }
  // Reached only when all three numbers parsed, so a vector is never half set. Each SetDouble
  // reports its own component, and the limits of SetLimits are not applied on this path.
  for (int i = 0; i < 3; ++i) m_pComponents[i]->SetDouble(v[i]);
}

// --- grid --------------------------------------------------------------------------------------

CXTPPropertyGrid::CXTPPropertyGrid() {
  auto ref = [](const QColor& c) {
    return RGB(static_cast<unsigned>(c.red()), static_cast<unsigned>(c.green()), static_cast<unsigned>(c.blue()));
  };
  // The order is that of the arguments of SetCustomColors: help back, help text, lines, view back,
  // view text, category text. Both fill the struct by position, so a new member has to go into
  // both lists.
  m_colors = {ref(QColor(0xF0, 0xF0, 0xF0)), ref(QColor(Qt::black)), ref(QColor(0xC0, 0xC0, 0xC0)),
              ref(QColor(Qt::white)),        ref(QColor(Qt::black)), ref(QColor(0x80, 0x80, 0x80))};
}

// Items call ItemGone on the grid while they are destroyed, so they are cleared here, while the
// grid's members still exist. An edit in progress is dropped, not committed.
CXTPPropertyGrid::~CXTPPropertyGrid() {
  CloseEditor(false);
  m_categories.clear();
}

// Goes down the whole subtree, since an item can have children before it joins a grid, as a vector
// item does from its constructor.
void CXTPPropertyGrid::Attach(CXTPPropertyGridItem* pItem) {
  pItem->m_pGrid = this;
  for (auto& c : pItem->m_children) Attach(c.get());
}

CXTPPropertyGridItemCategory* CXTPPropertyGrid::AddCategory(const std::wstring& caption, UINT nID) {
  auto* cat = new CXTPPropertyGridItemCategory(caption);
  cat->SetID(nID);
  // The flag is set directly because Expand would lay out the grid for a category that is not in
  // it yet; one RecalcLayout follows at the end.
  cat->m_bExpanded = true;
  m_categories.emplace_back(cat);
  Attach(cat);
  RecalcLayout();
  return cat;
}

namespace {
// Tests an item before its children and goes depth first, so among duplicates the first in tree
// order is found. Hidden items and those under a collapsed parent are searched too.
template <class Pred>
CXTPPropertyGridItem* FindIn(CXTPPropertyGridItem* item, const Pred& pred) {
  if (pred(item)) return item;
  for (int i = 0; i < item->GetChildCount(); ++i)
    if (auto* found = FindIn(item->GetChild(i), pred)) return found;
  return nullptr;
}
}  // namespace

CXTPPropertyGridItem* CXTPPropertyGrid::FindItem(UINT nID) const {
  for (const auto& c : m_categories)
    if (auto* found = FindIn(c.get(), [&](CXTPPropertyGridItem* i) { return i->GetID() == nID; })) return found;
  return nullptr;
}

CXTPPropertyGridItem* CXTPPropertyGrid::FindItem(const std::wstring& caption) const {
  for (const auto& c : m_categories)
    if (auto* found = FindIn(c.get(), [&](CXTPPropertyGridItem* i) { return i->GetCaption() == caption; }))
      return found;
  return nullptr;
}

// Called from the base destructor, when the derived part of the item is already gone. The editor
// therefore cannot be committed through CommitEditor and is deleted with its text.
void CXTPPropertyGrid::ItemGone(CXTPPropertyGridItem* pItem) {
  if (m_pEditing == pItem) {
    m_pEditing = nullptr;
    delete m_pEditor;
    m_pEditor = nullptr;
  }
  if (m_pSelected == pItem) m_pSelected = nullptr;
}

void CXTPPropertyGrid::ResetContent() {
  CloseEditor(false);
  m_categories.clear();
  m_pSelected = nullptr;
  m_nTopIndex = 0;
  RecalcLayout();
}

// Saves what the user sees before a rebuild and then empties the grid; call EndUpdate with the
// same context once the items are added again. State is matched by id, so items with id 0 are not
// remembered, and item pointers from before the call are invalid.
void CXTPPropertyGrid::BeginUpdate(CXTPPropertyGridUpdateContext& context) {
  context = {};
  std::function<void(CXTPPropertyGridItem*)> save = [&](CXTPPropertyGridItem* item) {
    if (item->GetID() != 0 && item->GetChildCount() > 0) context.expanded[item->GetID()] = item->IsExpanded();
    for (int i = 0; i < item->GetChildCount(); ++i) save(item->GetChild(i));
  };
  for (const auto& c : m_categories) save(c.get());
  if (m_pSelected && m_pSelected->GetID() != 0) context.selectedId = m_pSelected->GetID();
  context.topIndex = m_nTopIndex;
  ResetContent();
}

void CXTPPropertyGrid::EndUpdate(const CXTPPropertyGridUpdateContext& context) {
  std::function<void(CXTPPropertyGridItem*)> restore = [&](CXTPPropertyGridItem* item) {
    const auto it = context.expanded.find(item->GetID());
    // Written to the field so that the whole tree costs one layout. Items with ids that were not
    // there before keep the state they were created with.
    if (item->GetID() != 0 && it != context.expanded.end()) item->m_bExpanded = it->second;
    for (int i = 0; i < item->GetChildCount(); ++i) restore(item->GetChild(i));
  };
  for (const auto& c : m_categories) restore(c.get());
  if (context.selectedId) m_pSelected = FindItem(*context.selectedId);
  // The old top row is applied last, because its upper limit depends on which rows are expanded by
  // now. If fewer rows came back, SetTopIndex clamps it.
  RecalcLayout();
  SetTopIndex(context.topIndex);
}

// Depth first, parents before children. A hidden item takes its whole subtree out, while a
// collapsed one still shows its own row. Positions in the result are the row numbers that
// m_nTopIndex counts in.
std::vector<CXTPPropertyGridItem*> CXTPPropertyGrid::GetVisibleRows() const {
  std::vector<CXTPPropertyGridItem*> rows;
  std::function<void(CXTPPropertyGridItem*)> add = [&](CXTPPropertyGridItem* item) {
    if (item->IsHidden()) return;
    rows.push_back(item);
    if (item->IsExpanded())
      for (int i = 0; i < item->GetChildCount(); ++i) add(item->GetChild(i));
  };
  if (m_sortOrder == xtpGridSortCategorized) {
    for (const auto& c : m_categories) add(c.get());
    return rows;
  }
  // Alphabetical: the items of every category (nested categories opened up), by caption.
  std::vector<CXTPPropertyGridItem*> items;
  // A category's expanded state is not looked at here, so in alphabetical order the items of a
  // collapsed category are listed as well.
  std::function<void(CXTPPropertyGridItem*)> collect = [&](CXTPPropertyGridItem* category) {
    for (int i = 0; i < category->GetChildCount(); ++i) {
      CXTPPropertyGridItem* child = category->GetChild(i);
      if (child->IsCategory())
        collect(child);
      else
        items.push_back(child);
    }
  };
  for (const auto& c : m_categories) collect(c.get());
  // Items with equal captions stay in category order because the sort is stable. Only these items
  // are sorted; their children are added afterwards below their parent in their own order.
  std::stable_sort(items.begin(), items.end(), [](const CXTPPropertyGridItem* a, const CXTPPropertyGridItem* b) {
    return QString::fromStdWString(a->GetCaption()).compare(QString::fromStdWString(b->GetCaption()),
                                                           Qt::CaseInsensitive) < 0;
  });
  for (CXTPPropertyGridItem* item : items) add(item);
  return rows;
}

void CXTPPropertyGrid::SetPropertySort(XTPPropertyGridSortOrder order) {
  if (order == m_sortOrder) return;
  m_sortOrder = order;
  RecalcLayout();
  Invalidate();
}

void CXTPPropertyGrid::SetVariableItemsHeight(bool bVariable) {
  m_bVariableItemsHeight = bVariable;
  RecalcLayout();
  Invalidate();
}

// Only multi-line items that are not categories grow, and only in variable-height mode: 3 lines at
// a row height of 18 give 54 pixels.
int CXTPPropertyGrid::GetItemHeight(const CXTPPropertyGridItem* pItem) const {
  if (!m_bVariableItemsHeight || !pItem->IsMultiLine() || pItem->IsCategory()) return m_nRowHeight;
  return m_nRowHeight * pItem->GetMultiLinesCount();
}

// Counts the rows from first that fit completely: three rows of 20 in a height of 50 give 2. If
// there is a row at all the answer is at least 1, so a row taller than the list can still be
// shown.
int CXTPPropertyGrid::RowsFitting(const std::vector<CXTPPropertyGridItem*>& rows, int first, int height) const {
  const int count = static_cast<int>(rows.size());
  int n = 0;
  for (int y = 0; first + n < count; ++n) {
    y += GetItemHeight(rows[static_cast<std::size_t>(first + n)]);
    if (y > height) break;
  }
  return first < count ? std::max(1, n) : 0;
}

// Finds the smallest top row that still shows the last row, adding heights from the end upwards.
// Ten rows of 20 in a height of 100 give 5, which shows rows 5 to 9. When not even the last row
// fits, the result is that row's index; with no rows it is 0.
int CXTPPropertyGrid::MaxTopIndex(const std::vector<CXTPPropertyGridItem*>& rows, int height) const {
  int top = static_cast<int>(rows.size());
  for (int y = 0; top > 0; --top) {
    y += GetItemHeight(rows[static_cast<std::size_t>(top - 1)]);
    if (y > height) break;
  }
  return std::clamp(top, 0, std::max(0, static_cast<int>(rows.size()) - 1));
}

void CXTPPropertyGrid::SetTopIndex(int nIndex) {
  m_nTopIndex = std::clamp(nIndex, 0, MaxTopIndex(GetVisibleRows(), GetListRect().height()));
  UpdateScrollBar();
  Invalidate();
}

// The open edit is committed before the selection moves, so the owner's callbacks still see the
// old selection. Null clears the selection.
void CXTPPropertyGrid::SetSelectedItem(CXTPPropertyGridItem* pItem) {
  if (pItem == m_pSelected) return;
  CloseEditor(true);
  m_pSelected = pItem;
  Invalidate();
}

// From top to bottom the window holds the list, the verbs bar and area, and the help bar and area.
// The list gets what the lower parts leave, never less than 0, and loses the scroll bar's width
// only while the bar is visible.
QRect CXTPPropertyGrid::GetListRect() const {
  RECT rc;
  GetClientRect(&rc);
  int bottom = rc.bottom;
  if (m_bHelpVisible) bottom -= m_nHelpHeight + kBarHeight;
  if (!m_verbs.empty()) bottom -= m_nVerbsHeight + kBarHeight;
  const int sb = m_pScrollBar && m_pScrollBar->isVisible() ? m_pScrollBar->sizeHint().width() : 0;
  return QRect(0, 0, std::max(0, static_cast<int>(rc.right) - sb), std::max(0, bottom));
}

QRect CXTPPropertyGrid::GetVerbsSplitterRect() const {
  if (m_verbs.empty()) return {};
  RECT rc;
  GetClientRect(&rc);
  const QRect list = GetListRect();
  return QRect(0, list.bottom() + 1, rc.right, kBarHeight);
}

QRect CXTPPropertyGrid::GetHelpSplitterRect() const {
  if (!m_bHelpVisible) return {};
  RECT rc;
  GetClientRect(&rc);
  return QRect(0, rc.bottom - m_nHelpHeight - kBarHeight, rc.right, kBarHeight);
}

QRect CXTPPropertyGrid::GetVerbRect(int nVerb) const {
  if (nVerb < 0 || nVerb >= GetVerbCount()) return {};
  const QRect bar = GetVerbsSplitterRect();
  const QFontMetrics fm(GetWidget() ? GetWidget()->font() : QFont());
  // Verbs stand side by side with gaps of 12: after a caption 40 pixels wide the second starts at
  // 4 + 40 + 12 = 56. OnPaint and HitTest both use this rectangle, so text and click area agree.
  int x = 4;
  for (int i = 0; i < nVerb; ++i)
    x += fm.horizontalAdvance(QString::fromStdWString(m_verbs[static_cast<std::size_t>(i)].caption)) + 12;
  const int w = fm.horizontalAdvance(QString::fromStdWString(m_verbs[static_cast<std::size_t>(nVerb)].caption));
  return QRect(x, bar.bottom() + 4, w, fm.height());
}

// Empty for a row that is hidden, under a collapsed parent, scrolled away or not completely
// visible; the value, button and editor rectangles inherit that.
QRect CXTPPropertyGrid::GetItemRect(CXTPPropertyGridItem* pItem) const {
  const auto rows = GetVisibleRows();
  const auto it = std::find(rows.begin(), rows.end(), pItem);
  if (it == rows.end()) return {};
  const int index = static_cast<int>(it - rows.begin());
  if (index < m_nTopIndex || index - m_nTopIndex >= RowsFitting(rows, m_nTopIndex, GetListRect().height())) return {};
  int y = 0;
  for (int i = m_nTopIndex; i < index; ++i) y += GetItemHeight(rows[static_cast<std::size_t>(i)]);
  return QRect(0, y, GetListRect().width(), GetItemHeight(pItem));
}

// The column width that shows every visible item's caption in full, but at least m_nSplitterPos.
int CXTPPropertyGrid::CaptionsWidth() const {
  if (!GetWidget()) return m_nSplitterPos;
  const QFontMetrics metrics(GetWidget()->font());
  int need = m_nSplitterPos;
  for (const CXTPPropertyGridItem* item : GetVisibleRows()) {
    if (item->IsCategory()) continue;
    int depth = 0;
    for (auto* p = item->GetParentItem(); p; p = p->GetParentItem()) ++depth;
    // An item directly in a category has depth 1 and indent 14, and each deeper level adds 10. At
    // depth 2 a caption of 100 pixels needs 24 + 4 + 100 = 128. OnPaint and OnLButtonDown use the
    // same steps and must change along with this.
    const int indent = 14 + 10 * std::max(0, depth - 1);
    need = std::max(need, indent + 4 + metrics.horizontalAdvance(QString::fromStdWString(item->GetCaption())));
  }
  return need;
}

int CXTPPropertyGrid::SplitterPos() const {
  constexpr int kValueWidth = 72;  // the least room the values keep
  // Captions get their full width as long as the values keep their room, and the column does not
  // shrink below m_nSplitterPos for the values' sake. With position 100 and captions of 160, a
  // list of 300 gives 160, one of 200 gives 128 and one of 150 gives 100.
  return std::min(CaptionsWidth(), std::max(m_nSplitterPos, GetListRect().width() - kValueWidth));
}

int CXTPPropertyGrid::GetNeededWidth() const {
  if (!GetWidget()) return 0;
  const QFontMetrics metrics(GetWidget()->font());
  const auto advance = [&](const std::wstring& text) {
    // The first line, as a one-row item shows it.
    return metrics.horizontalAdvance(QString::fromStdWString(text).section(QLatin1Char('\n'), 0, 0));
  };
  int values = 0;
  for (const CXTPPropertyGridItem* item : GetVisibleRows()) {
    if (item->IsCategory()) continue;
    int value = advance(item->GetValue());
    // A list row may show any of its options.
    if (const auto* list = dynamic_cast<const CXTPPropertyGridItemList*>(item))
      for (const std::wstring& option : list->GetOptions()) value = std::max(value, advance(option));
    // The button is as wide as a row is high, so it needs that much beside the text.
    if (item->HasInplaceButton()) value += m_nRowHeight;
    values = std::max(values, value);
  }
  // The value is drawn from 4 pixels right of the column border to 6 pixels before the list's end;
  // the scroll bar may take its place right of the list.
  const int scrollBar = m_pScrollBar ? m_pScrollBar->sizeHint().width() : 0;
  return CaptionsWidth() + 6 + values + scrollBar;
}

QRect CXTPPropertyGrid::GetValueRect(CXTPPropertyGridItem* pItem) const {
  const QRect rc = GetItemRect(pItem);
  if (rc.isEmpty() || pItem->IsCategory()) return {};
  const int splitter = SplitterPos();
  return QRect(splitter + 1, rc.top(), rc.width() - splitter - 1, rc.height());
}

QRect CXTPPropertyGrid::GetInplaceButtonRect(CXTPPropertyGridItem* pItem) const {
  if (!pItem || !pItem->HasInplaceButton()) return {};
  const QRect value = GetValueRect(pItem);
  if (value.isEmpty()) return {};
  const int side = std::min(m_nRowHeight, value.width());
  // QRect::right() is left + width - 1, hence the + 1: a value from 101 to 199 with side 18 puts
  // the button at 182 to 199. On a taller multi-line row it stays in the first line.
  return QRect(value.right() - side + 1, value.top(), side, std::min(m_nRowHeight, value.height()));
}

// Adds row heights from the top row until the point lies above the running bottom edge. Below the
// last row, or outside the list, the result is null.
CXTPPropertyGridItem* CXTPPropertyGrid::ItemFromPoint(QPoint pt) const {
  const QRect list = GetListRect();
  if (!list.contains(pt)) return nullptr;
  const auto rows = GetVisibleRows();
  for (int i = m_nTopIndex, y = 0; i < static_cast<int>(rows.size()); ++i) {
    y += GetItemHeight(rows[static_cast<std::size_t>(i)]);
    if (pt.y() < y) return rows[static_cast<std::size_t>(i)];
  }
  return nullptr;
}

void CXTPPropertyGrid::AddVerb(const std::wstring& caption, int nIndex) {
  // The first verb also brings in the verbs bar and area, which shortens the list, so the layout
  // must be redone.
  m_verbs.push_back({caption, nIndex});
  RecalcLayout();
}

void CXTPPropertyGrid::RemoveVerbs() {
  m_verbs.clear();
  RecalcLayout();
}

void CXTPPropertyGrid::ShowHelp(bool bShow) {
  m_bHelpVisible = bShow;
  RecalcLayout();
}

void CXTPPropertyGrid::SetHelpHeight(int n) {
  m_nHelpHeight = std::max(0, n);
  RecalcLayout();
}

void CXTPPropertyGrid::SetVerbsHeight(int n) {
  m_nVerbsHeight = std::max(0, n);
  RecalcLayout();
}

void CXTPPropertyGrid::SetCustomColors(COLORREF clrHelpBack, COLORREF clrHelpFore, COLORREF clrViewLine,
                                       COLORREF clrViewBack, COLORREF clrViewFore, COLORREF clrCategoryFore) {
  m_colors = {clrHelpBack, clrHelpFore, clrViewLine, clrViewBack, clrViewFore, clrCategoryFore};
  Invalidate();
}

// Covers only the parts below the list; a point on a row gives xtpGridHitError, and callers go on
// to ItemFromPoint. Verb i is returned as xtpGridHitFirstVerb + i, and OnLButtonDown subtracts the
// base again.
int CXTPPropertyGrid::HitTest(QPoint pt) const {
  if (GetHelpSplitterRect().contains(pt)) return xtpGridHitHelpSplitter;
  if (GetVerbsSplitterRect().contains(pt)) return xtpGridHitVerbsSplitter;
  for (int i = 0; i < GetVerbCount(); ++i)
    if (GetVerbRect(i).contains(pt)) return xtpGridHitFirstVerb + i;
  return xtpGridHitError;
}

int CXTPPropertyGrid::OnCreate() {
  m_pScrollBar = new QScrollBar(Qt::Vertical, GetWidget());
  m_pScrollBar->hide();
  QObject::connect(m_pScrollBar, &QScrollBar::valueChanged, m_pScrollBar, [this](int v) {
    // Only a real move closes the editor, which has to happen before the rows shift under it.
    if (v != m_nTopIndex) {
      CloseEditor(true);
      m_nTopIndex = v;
      Invalidate();
    }
  });
  return 0;
}

void CXTPPropertyGrid::UpdateScrollBar() {
  if (!m_pScrollBar) return;
  const auto rows = GetVisibleRows();
  RECT rc;
  GetClientRect(&rc);
  int listBottom = rc.bottom;
  if (m_bHelpVisible) listBottom -= m_nHelpHeight + kBarHeight;
  if (!m_verbs.empty()) listBottom -= m_nVerbsHeight + kBarHeight;
  const int maxTop = MaxTopIndex(rows, listBottom);
  const int width = m_pScrollBar->sizeHint().width();
  m_pScrollBar->setGeometry(rc.right - width, 0, width, std::max(0, listBottom));
  m_pScrollBar->setVisible(maxTop > 0);
  // setRange and setValue may emit valueChanged, whose handler would commit the open editor and
  // overwrite m_nTopIndex during a mere refresh.
  const QSignalBlocker block(m_pScrollBar);
  m_pScrollBar->setRange(0, maxTop);
  m_pScrollBar->setPageStep(std::max(1, listBottom / m_nRowHeight));
  m_pScrollBar->setValue(m_nTopIndex);
}

void CXTPPropertyGrid::RecalcLayout() {
  // Without a window there is nothing to measure, so a grid can be filled before it is created;
  // OnSize runs the layout later.
  if (!GetWidget()) return;
  m_nTopIndex = std::clamp(m_nTopIndex, 0, MaxTopIndex(GetVisibleRows(), GetListRect().height()));
  // Must come before the editor is placed: showing or hiding the bar changes the list's width, and
  // GetValueRect depends on it.
  UpdateScrollBar();
  if (m_pEditing) {
    const QRect rc = GetValueRect(m_pEditing);
    // The edited row was scrolled out, collapsed or hidden, so its text is committed.
    if (rc.isEmpty())
      CloseEditor(true);
    else
      m_pEditor->setGeometry(rc);
  }
  Invalidate();
}

void CXTPPropertyGrid::OnSize(UINT, int, int) { RecalcLayout(); }

void CXTPPropertyGrid::ItemChanged(CXTPPropertyGridItem* pItem) {
  // The item being committed reports once, when its editor closes.
  if (pItem && pItem == m_pCommitting) {
    m_bCommitReported = true;
    return;
  }
  Invalidate();
  if (m_onValueChanged) m_onValueChanged(pItem);
}

void CXTPPropertyGrid::OpenEditor(CXTPPropertyGridItem* pItem) {
  // There is one editor at a time, so an edit still open is committed before the new row's
  // rectangle is measured.
  CloseEditor(true);
  const QRect rc = GetValueRect(pItem);
  if (rc.isEmpty()) return;
  QWidget* editor = pItem->CreateEditor(GetWidget());
  if (!editor) return;
  // Return commits, Escape cancels.
  const auto done = [this](bool commit) { commit ? CloseEditor(true) : CancelEditor(); };
  // Items create a plain QLineEdit, which is swapped for one that reports Return and Escape. Only
  // its text is carried over, not other settings made in CreateEditor. Multi-line and slider
  // editors get no key handling here and are committed by whatever next closes the editor, such as
  // a click on the grid.
  if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    auto* own = new GridLineEdit(GetWidget(), done);
    own->setText(line->text());
    delete line;
    editor = own;
  } else if (qobject_cast<QAbstractSpinBox*>(editor)) {
    // The filter is a child of the editor and is deleted with it.
    editor->installEventFilter(new GridEditorKeys(editor, done, false));
  } else if (auto* combo = qobject_cast<QComboBox*>(editor)) {
    editor->installEventFilter(new GridEditorKeys(editor, done, true));
    // A choice in the list (a click or Return in it, a key stepping the closed list) is taken at once.
    QObject::connect(combo, &QComboBox::activated, combo, [this, combo] {
      // A closed combo box lives on until its delayed deletion; the test keeps a late signal from
      // closing an editor opened since.
      if (m_pEditor == combo) CloseEditor(true);
    });
  }
  m_pEditing = pItem;
  m_pEditor = editor;
  editor->setGeometry(rc);
  editor->show();
  editor->setFocus();
}

// Commits or drops the open edit and reports at most one change for its item. OnAfterEdit, which
// may alter or veto the text, is asked only for single-line text editors.
void CXTPPropertyGrid::CloseEditor(bool bCommit) {
  if (!m_pEditor) return;
  QWidget* editor = m_pEditor;
  CXTPPropertyGridItem* item = m_pEditing;
  // Cleared before any callback runs, so that a nested CloseEditor returns at once and ItemGone
  // does not delete the editor still in use here.
  m_pEditor = nullptr;
  m_pEditing = nullptr;
  // While this is set, ItemChanged only notes a change of this item in m_bCommitReported. Setters
  // that call Changed and editors that just return true thus both lead to the single report below.
  m_pCommitting = item;
  m_bCommitReported = false;
  if (auto* line = dynamic_cast<GridLineEdit*>(editor); line && bCommit && item) {
    const std::weak_ptr<const void> life = item->GetLifeToken();
    std::wstring text = line->text().toStdWString();
    bCommit = item->OnAfterEdit(text);
    // The owner may have removed the row in its check: nothing of it is taken or reported.
    if (life.expired()) item = m_pCommitting = nullptr;
    // CommitEditor reads the widget, so the text as the check left it has to be put back there.
    line->setText(QString::fromStdWString(text));
  }
  const bool changed = bCommit && item && item->CommitEditor(editor);
  m_pCommitting = nullptr;
  editor->hide();
  // The call may come from the editor's own key or signal handler, so the widget must outlive this
  // function.
  editor->deleteLater();
  if (item && (changed || m_bCommitReported)) ItemChanged(item);
  Invalidate();
}

void CXTPPropertyGrid::CancelEditor() {
  // Taken first, because CloseEditor clears m_pEditing.
  CXTPPropertyGridItem* item = m_pEditing;
  CloseEditor(false);
  if (item) item->OnCancelEdit();
}

void CXTPPropertyGrid::OnPaint() {
  QPainter painter(&BackingImage());
  RECT rcClient;
  GetClientRect(&rcClient);
  const QRect client(0, 0, rcClient.right, rcClient.bottom);
  painter.fillRect(client, Qc(m_colors.viewBack));
  const QRect list = GetListRect();
  const auto rows = GetVisibleRows();
  QFont normal = GetWidget()->font();
  QFont bold = normal;
  bold.setBold(true);
  // OnPaint draws as many rows as GetItemRect accepts, so each drawn row also has value and button
  // rectangles.
  const int shown = RowsFitting(rows, m_nTopIndex, list.height());
  const int splitter = SplitterPos();
  for (int r = 0, y = 0; r < shown; ++r) {
    CXTPPropertyGridItem* item = rows[static_cast<std::size_t>(m_nTopIndex + r)];
    const QRect rc(0, y, list.width(), GetItemHeight(item));
    // In a tall multi-line row the expand box is placed by this first line, not by the middle of
    // the row.
    const QRect firstLine(0, y, list.width(), m_nRowHeight);
    y += rc.height();
    int depth = 0;
    for (auto* p = item->GetParentItem(); p; p = p->GetParentItem()) ++depth;
    const int indent = 14 + 10 * std::max(0, depth - 1);
    if (item->IsCategory()) {
      painter.fillRect(rc, Qc(m_colors.viewLine));
      painter.setFont(bold);
      painter.setPen(Qc(m_colors.categoryFore));
      // Right of its expand box, which moves in with the depth.
      painter.drawText(firstLine.adjusted(indent, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                       QString::fromStdWString(item->GetCaption()));
    } else {
      painter.fillRect(QRect(0, rc.top(), 14, rc.height()), Qc(m_colors.viewLine));
      if (item == m_pSelected) painter.fillRect(QRect(14, rc.top(), splitter - 14, rc.height()), Qc(m_colors.viewLine));
      painter.setFont(normal);
      painter.setPen(Qc(m_colors.viewFore));
      painter.drawText(QRect(indent + 2, rc.top(), splitter - indent - 4, m_nRowHeight),
                       Qt::AlignVCenter | Qt::AlignLeft, QString::fromStdWString(item->GetCaption()));
      // Read-only items differ in the colour of the value only; the caption keeps the normal one.
      painter.setPen(Qc(item->GetReadOnly() ? m_paintManager.m_clrReadOnlyFore : m_colors.viewFore));
      QString value = QString::fromStdWString(item->GetValue());
      const QRect valueRect(splitter + 4, rc.top(), rc.width() - splitter - 6, rc.height());
      if (item->IsMultiLine() && rc.height() > m_nRowHeight) {
        // Wrapped over its rows, each line of text centred in a row as a one-row item is.
        const int lead = std::max(0, (m_nRowHeight - painter.fontMetrics().lineSpacing()) / 2);
        painter.drawText(valueRect.adjusted(0, lead, 0, 0), Qt::AlignTop | Qt::AlignLeft | Qt::TextWordWrap, value);
      } else {
        if (item->IsMultiLine()) value = value.section(QLatin1Char('\n'), 0, 0);
        painter.drawText(valueRect, Qt::AlignVCenter | Qt::AlignLeft, value);
      }
      // GetInplaceButtonRect ignores the read-only state, so it is tested here, and OnLButtonDown
      // returns for such items before it looks at the button.
      if (const QRect button = GetInplaceButtonRect(item); !button.isEmpty() && !item->GetReadOnly()) {
        painter.fillRect(button.adjusted(1, 1, -1, -1), GetWidget()->palette().button());
        painter.setPen(GetWidget()->palette().buttonText().color());
        painter.drawText(button, Qt::AlignCenter, QStringLiteral("..."));
      }
      painter.setPen(Qc(m_colors.viewLine));
      painter.drawLine(splitter, rc.top(), splitter, rc.bottom());
      painter.drawLine(14, rc.bottom(), rc.right(), rc.bottom());
    }
    if (item->HasVisibleChildren()) {
      const QRect box(3 + 10 * std::max(0, depth - 1), firstLine.center().y() - 4, 8, 8);
      painter.setPen(Qc(m_colors.viewFore));
      painter.setBrush(Qt::NoBrush);
      painter.drawRect(box);
      painter.drawLine(box.left() + 2, box.center().y(), box.right() - 2, box.center().y());
      // The vertical stroke turns the minus of an expanded row into the plus of a collapsed one.
      if (!item->IsExpanded()) painter.drawLine(box.center().x(), box.top() + 2, box.center().x(), box.bottom() - 2);
    }
  }
  painter.setFont(normal);
  if (!m_verbs.empty()) {
    const QRect bar = GetVerbsSplitterRect();
    painter.fillRect(bar, Qc(m_colors.viewLine));
    painter.fillRect(QRect(0, bar.bottom() + 1, client.width(), m_nVerbsHeight), Qc(m_colors.helpBack));
    painter.setPen(Qc(m_paintManager.m_clrVerbFace));
    QFont underlined = normal;
    underlined.setUnderline(true);
    painter.setFont(underlined);
    for (int i = 0; i < GetVerbCount(); ++i)
      painter.drawText(GetVerbRect(i), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::fromStdWString(m_verbs[static_cast<std::size_t>(i)].caption));
    painter.setFont(normal);
  }
  if (m_bHelpVisible) {
    const QRect bar = GetHelpSplitterRect();
    painter.fillRect(bar, Qc(m_colors.viewLine));
    const QRect help(0, bar.bottom() + 1, client.width(), m_nHelpHeight);
    painter.fillRect(help, Qc(m_colors.helpBack));
    if (m_pSelected) {
      painter.setPen(Qc(m_colors.helpFore));
      painter.setFont(bold);
      painter.drawText(help.adjusted(4, 2, -4, 0), Qt::AlignLeft | Qt::AlignTop,
                       QString::fromStdWString(m_pSelected->GetCaption()));
      painter.setFont(normal);
      painter.drawText(help.adjusted(4, 18, -4, -2), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                       QString::fromStdWString(m_pSelected->GetDescription()));
    }
  }
}

void CXTPPropertyGrid::OnLButtonDown(UINT, CPoint point) {
  const QPoint pt(point.x, point.y);
  // Closing may call the owner, who may change the rows, so the hit test and the item lookup have
  // to come after it.
  CloseEditor(true);  // a click beside the editor leaves it
  const int hit = HitTest(pt);
  if (hit == xtpGridHitHelpSplitter || hit == xtpGridHitVerbsSplitter) {
    m_nDragging = hit;
    m_nDragStartY = pt.y();
    m_nDragStartHeight = hit == xtpGridHitHelpSplitter ? m_nHelpHeight : m_nVerbsHeight;
    // With the mouse captured, the drag goes on when the pointer leaves the window, and the
    // button's release still arrives here to end it.
    SetCapture();
    return;
  }
  if (hit >= xtpGridHitFirstVerb) {
    if (m_onVerb) m_onVerb(m_verbs[static_cast<std::size_t>(hit - xtpGridHitFirstVerb)].index);
    return;
  }
  CXTPPropertyGridItem* item = ItemFromPoint(pt);
  if (!item) return;
  SetSelectedItem(item);
  // A category toggles from anywhere on its row, an item with children from its expand box.
  int depth = 0;
  for (auto* p = item->GetParentItem(); p; p = p->GetParentItem()) ++depth;
  // The box is 8 pixels wide and the click area reaches a little past it: at depth 2 the box
  // starts at 13 and clicks left of 25 toggle.
  const int boxRight = 3 + 10 * std::max(0, depth - 1) + 12;
  if (item->HasVisibleChildren() && (item->IsCategory() || pt.x() < boxRight)) {
    item->IsExpanded() ? item->Collapse() : item->Expand();
    return;
  }
  if (item->IsCategory() || item->GetReadOnly() || !GetValueRect(item).contains(pt)) return;
  if (GetInplaceButtonRect(item).contains(pt)) {
    item->OnInplaceButtonDown();
    return;
  }
  const std::weak_ptr<const void> life = item->GetLifeToken();
  // The owner may remove the row in its request check.
  if (!item->OnRequestEdit() || life.expired() || item->OnValueClick()) return;
  OpenEditor(item);
}

void CXTPPropertyGrid::OnLButtonUp(UINT, CPoint) {
  // xtpGridHitError doubles as the mark for no drag in progress.
  if (m_nDragging != xtpGridHitError) {
    m_nDragging = xtpGridHitError;
    if (GetCapture() == this) ReleaseCapture();
  }
}

void CXTPPropertyGrid::OnMouseMove(UINT, CPoint point) {
  const QPoint pt(point.x, point.y);
  if (m_nDragging != xtpGridHitError) {
    // Measured from the press, not from the last move: with height 60 pressed at y 200, moving to
    // 180 gives 80, since the areas lie below their bars. Going down to 300 gives -40, which the
    // setters raise to 0, and coming back to 250 gives 10, so bar and pointer stay together.
    const int height = m_nDragStartHeight - (pt.y() - m_nDragStartY);
    m_nDragging == xtpGridHitHelpSplitter ? SetHelpHeight(height) : SetVerbsHeight(height);
    return;
  }
  const int hit = HitTest(pt);
  if (hit == xtpGridHitHelpSplitter || hit == xtpGridHitVerbsSplitter)
    GetWidget()->setCursor(Qt::SizeVerCursor);
  else if (hit >= xtpGridHitFirstVerb)
    GetWidget()->setCursor(Qt::PointingHandCursor);
  else
    GetWidget()->unsetCursor();
}

BOOL CXTPPropertyGrid::OnMouseWheel(UINT, short zDelta, CPoint) {
  CloseEditor(true);
  // A notch of 120 moves three rows, and a negative delta goes down: from top row 10, -240 leads
  // to 16. The division drops fractions, so a delta of 60 moves nothing.
  SetTopIndex(m_nTopIndex - zDelta / 120 * 3);
  return TRUE;
}
