/*
 * Presents a QComboBox through the index-based calls of a Windows combo box. The entries and their
 * data live in the Qt widget, so without it the calls answer CB_ERR, zero or an empty string. One
 * flag, m_bTextTyped, records that typed text has replaced the selection: typing sets it, while a
 * user's choice, SetCurSel and ResetContent clear it.
 */
#include "platform/ui/widgets/ComboBox.h"

#include <QComboBox>
#include <QLineEdit>

#include "platform/ui/widgets/NativeWidget.h"

BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  m_dwStyle = dwStyle;
  return CWnd::Create(pParentWnd, rect, nID);
}

QWidget* CComboBox::CreateWidget(QWidget* pParent) {
  auto* pCombo = new plat::ui::CNativeWidget<QComboBox>(this, pParent);
  // Only the low two bits decide: 0x102 gives 2 and an edit part, 0x103 gives 3 and a plain list.
  pCombo->setEditable((m_dwStyle & 0x3) == CBS_DROPDOWN);
  pCombo->setFocusPolicy(Qt::StrongFocus);
  pCombo->setInsertPolicy(QComboBox::NoInsert);
  // Qt emits activated for a choice by the user, not for setCurrentIndex, so SetCurSel sends no
  // CBN_SELCHANGE. The flag is cleared first so that the owner's handler gets the new index from
  // GetCurSel.
  QObject::connect(pCombo, &QComboBox::activated, pCombo, [this] {
    m_bTextTyped = false;
    NotifyParent(this, CBN_SELCHANGE);
  });
  // The line edit exists only after setEditable(true). textEdited fires for typing but not for
  // setText, which is why SetWindowText leaves the selection alone.
  if (QLineEdit* pEdit = pCombo->lineEdit())
    QObject::connect(pEdit, &QLineEdit::textEdited, pCombo, [this] { m_bTextTyped = true; });
  return pCombo;
}

QComboBox* CComboBox::GetComboBox() const { return qobject_cast<QComboBox*>(GetWidget()); }

int CComboBox::AddString(const std::wstring& text) {
  QComboBox* pCombo = GetComboBox();
  if (!pCombo) return CB_ERR;
  pCombo->addItem(QString::fromStdWString(text), QVariant::fromValue<qlonglong>(0));
  return pCombo->count() - 1;
}

int CComboBox::InsertString(int nIndex, const std::wstring& text) {
  QComboBox* pCombo = GetComboBox();
  if (!pCombo || nIndex > pCombo->count()) return CB_ERR;
  // A negative index appends: with three entries, -1 and 3 both insert at 3, while 4 has been
  // refused above.
  const int at = nIndex < 0 ? pCombo->count() : nIndex;
  pCombo->insertItem(at, QString::fromStdWString(text), QVariant::fromValue<qlonglong>(0));
  return at;
}

int CComboBox::DeleteString(int nIndex) {
  QComboBox* pCombo = GetComboBox();
  if (!pCombo || nIndex < 0 || nIndex >= pCombo->count()) return CB_ERR;
  pCombo->removeItem(nIndex);
  return pCombo->count();
}

void CComboBox::ResetContent() {
  m_bTextTyped = false;
  if (QComboBox* pCombo = GetComboBox()) pCombo->clear();
}

int CComboBox::GetCount() const { return GetComboBox() ? GetComboBox()->count() : 0; }

int CComboBox::GetCurSel() const {
  const QComboBox* pCombo = GetComboBox();
  // Qt's current index can stay on the old entry while the user types, so the flag has to hide it.
  return pCombo && !m_bTextTyped && pCombo->currentIndex() >= 0 ? pCombo->currentIndex() : CB_ERR;
}

int CComboBox::SetCurSel(int nSelect) {
  QComboBox* pCombo = GetComboBox();
  if (!pCombo) return CB_ERR;
  m_bTextTyped = false;
  // Passing -1 is the way to clear the selection, so CB_ERR here does not mean that nothing
  // changed.
  if (nSelect < 0 || nSelect >= pCombo->count()) {
    pCombo->setCurrentIndex(-1);
    return CB_ERR;
  }
  pCombo->setCurrentIndex(nSelect);
  return nSelect;
}

void CComboBox::GetLBText(int nIndex, std::wstring& text) const {
  const QComboBox* pCombo = GetComboBox();
  text = pCombo && nIndex >= 0 && nIndex < pCombo->count() ? pCombo->itemText(nIndex).toStdWString() : std::wstring();
}

LPARAM CComboBox::GetItemData(int nIndex) const {
  const QComboBox* pCombo = GetComboBox();
  // Data of -1 reads the same as this error, so callers storing it must check the index
  // themselves.
  if (!pCombo || nIndex < 0 || nIndex >= pCombo->count()) return CB_ERR;
  return static_cast<LPARAM>(pCombo->itemData(nIndex).toLongLong());
}

int CComboBox::SetItemData(int nIndex, LPARAM data) {
  QComboBox* pCombo = GetComboBox();
  if (!pCombo || nIndex < 0 || nIndex >= pCombo->count()) return CB_ERR;
  pCombo->setItemData(nIndex, QVariant::fromValue<qlonglong>(data));
  return 0;
}

int CComboBox::FindStringExact(int nStartAfter, const std::wstring& text) const {
  const QComboBox* pCombo = GetComboBox();
  if (!pCombo) return CB_ERR;
  const int n = pCombo->count();
  const QString wanted = QString::fromStdWString(text);
  for (int k = 1; k <= n; ++k) {
    // The search starts behind nStartAfter, wraps round and tests that entry last: with three
    // entries, 1 gives the order 2, 0, 1, and -1 gives 0, 1, 2. An empty list never enters the
    // loop, so n is not zero here. The arithmetic expects -1 or more.
    const int i = (nStartAfter + k) % n;
    if (pCombo->itemText(i).compare(wanted, Qt::CaseInsensitive) == 0) return i;
  }
  return CB_ERR;
}

void CComboBox::SetWindowText(const std::wstring& text) {
  if (QComboBox* pCombo = GetComboBox(); pCombo && pCombo->lineEdit())
    pCombo->lineEdit()->setText(QString::fromStdWString(text));
}

std::wstring CComboBox::GetWindowText() const {
  const QComboBox* pCombo = GetComboBox();
  return pCombo ? pCombo->currentText().toStdWString() : std::wstring();
}
